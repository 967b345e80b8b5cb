// Whether a lookup in a dict can run Python code. The host compares a key it looks up with
// each stored key of the same hash: by identity first, then by the stored key's equality,
// which may be Python code (a metaclass's __eq__, any object's). A dict whose keys are all
// classes of the metaclass `type` itself compares them by identity alone, so looking a
// class (of that metaclass) up in it runs no Python code and allocates nothing.
#pragma once

#include <Python.h>

namespace py {

inline bool classKeysOnly(PyObject* dict) {
    Py_ssize_t at = 0;
    PyObject *key, *value;
    while (PyDict_Next(dict, &at, &key, &value))
        if (!Py_IS_TYPE(key, &PyType_Type)) return false;
    return true;
}

} // namespace py
