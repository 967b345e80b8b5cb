#include "py/textFile.hpp"

#include "py/call.hpp"
#include "py/errors.hpp"
#include "py/module.hpp"

#include <initializer_list>
#include <sys/stat.h>

namespace py {

namespace {

Name nRead("read");
Name nClose("close");

// open(path, "rb"): the bytes are counted as they are read, and decoded afterwards.
Ref openBytes(PyObject* path) {
    Ref open = builtin("open");
    Ref arguments(open ? Py_BuildValue("(Os)", path, "rb") : nullptr);
    return Ref(arguments ? PyObject_Call(open.get(), arguments.get(), nullptr) : nullptr);
}

// The bytes as a text file opened with encoding="utf-8" reads them: decoded strictly,
// "\r\n" and "\r" read as "\n".
Ref decodeText(PyObject* bytes) {
    if (!PyBytes_Check(bytes)) {
        PyErr_Format(PyExc_TypeError, "read() should have returned a bytes object, not '%.100s'",
                     Py_TYPE(bytes)->tp_name);
        return Ref();
    }
    Ref text(PyUnicode_DecodeUTF8(PyBytes_AS_STRING(bytes), PyBytes_GET_SIZE(bytes), "strict"));
    for (const char* lineEnd : {"\r\n", "\r"}) {
        Ref end(text ? PyUnicode_FromString(lineEnd) : nullptr);
        Ref newline(end ? PyUnicode_FromString("\n") : nullptr);
        text = Ref(newline ? PyUnicode_Replace(text.get(), end.get(), newline.get(), -1) : nullptr);
    }
    return text;
}

// Closes `file` on every path; an error of the work done with it comes first.
bool closeAfter(PyObject* file, bool done) {
    if (!done) {
        PendingError first;
        Ref closed = callMethod(file, nClose);
        if (!closed) PyErr_Clear();
        return false;
    }
    return bool(callMethod(file, nClose));
}

// Whether `file` is open on a regular file, whose size bounds what it holds; anything
// else (a pipe, a device, a file object without a descriptor) counts as without a size.
bool hasSize(PyObject* file) {
    int fd = PyObject_AsFileDescriptor(file);
    struct stat status;
    if (fd < 0 || ::fstat(fd, &status) < 0) {
        PyErr_Clear();
        return false;
    }
    return S_ISREG(status.st_mode);
}

} // namespace

TextFile readTextFile(PyObject* path, Py_ssize_t limit) {
    TextFile result;
    Ref file = openBytes(path);
    if (!file) return result;
    bool bounded = !hasSize(file.get());
    Ref most(bounded ? PyLong_FromSsize_t(limit + 1)
                     : newRef(Py_None)); // one more tells a longer file
    Ref bytes = most ? callMethod(file.get(), nRead, most.get()) : Ref();
    if (!closeAfter(file.get(), bool(bytes))) return result;
    result.tooLarge =
        bounded && PyBytes_Check(bytes.get()) && PyBytes_GET_SIZE(bytes.get()) > limit;
    if (!result.tooLarge) result.text = decodeText(bytes.get());
    return result;
}

} // namespace py
