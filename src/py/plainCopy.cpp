// The copy of plainCopy.hpp.
#include "py/plainCopy.hpp"

#include <algorithm>
#include <vector>

namespace py {

namespace {

// Keeps the collector from starting while it lives (where the game has not stopped it).
class NoCollection {
  public:
    NoCollection() noexcept : wasEnabled_(PyGC_Disable() != 0) {}
    ~NoCollection() {
        if (wasEnabled_) PyGC_Enable();
    }
    NoCollection(const NoCollection&) = delete;
    NoCollection& operator=(const NoCollection&) = delete;

  private:
    bool wasEnabled_;
};

// The key as the new dict takes it without running code: its own object where its class
// is exactly one whose hash and comparisons are the host's own, the plain value it holds
// where its class derives from str, int or float (bool and None have no subclasses).
Ref plainKey(PyObject* key) {
    if (PyUnicode_CheckExact(key) || PyLong_CheckExact(key) || PyFloat_CheckExact(key) ||
        PyBool_Check(key) || key == Py_None)
        return Ref::borrow(key);
    if (PyUnicode_Check(key)) return Ref(PyUnicode_FromObject(key)); // copies the characters
    if (PyLong_Check(key)) return Ref(PyNumber_Index(key));          // copies the digits
    if (PyFloat_Check(key)) return Ref(PyFloat_FromDouble(PyFloat_AS_DOUBLE(key)));
    PyErr_Format(PyExc_TypeError, "keys must be str, int, float, bool or None, not %.100s",
                 Py_TYPE(key)->tp_name);
    return Ref();
}

class Copier {
  public:
    Ref copy(PyObject* value) {
        bool mapping = PyDict_Check(value);
        if (!mapping && !PyList_Check(value) && !PyTuple_Check(value)) return Ref::borrow(value);
        if (std::find(path_.begin(), path_.end(), value) != path_.end()) {
            PyErr_SetString(PyExc_ValueError, "Circular reference detected");
            return Ref();
        }
        if (Py_EnterRecursiveCall(" while copying plain data")) return Ref();
        path_.push_back(value);
        Ref copied = mapping ? copyDict(value) : copySequence(value);
        path_.pop_back();
        Py_LeaveRecursiveCall();
        return copied;
    }

  private:
    Ref copyDict(PyObject* dict) {
        Ref out(PyDict_New());
        Py_ssize_t position = 0;
        PyObject *key, *item;
        while (out && PyDict_Next(dict, &position, &key, &item)) {
            Ref plain = plainKey(key);
            Ref copied = plain ? copy(item) : Ref();
            if (!copied || PyDict_SetItem(out.get(), plain.get(), copied.get()) < 0) return Ref();
        }
        return out;
    }

    Ref copySequence(PyObject* sequence) {
        bool list = PyList_Check(sequence);
        Py_ssize_t count = list ? PyList_GET_SIZE(sequence) : PyTuple_GET_SIZE(sequence);
        Ref out(PyList_New(count));
        for (Py_ssize_t i = 0; out && i < count; ++i) {
            Ref copied = copy(list ? PyList_GET_ITEM(sequence, i) : PyTuple_GET_ITEM(sequence, i));
            if (!copied) return Ref();
            PyList_SET_ITEM(out.get(), i, copied.release());
        }
        return out;
    }

    std::vector<PyObject*> path_; // the containers being copied, outermost first
};

} // namespace

Ref plainCopy(PyObject* value) {
    NoCollection still;
    return Copier().copy(value);
}

} // namespace py
