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
            Ref copied = copy(item);
            if (!copied || PyDict_SetItem(out.get(), key, copied.get()) < 0) return Ref();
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
