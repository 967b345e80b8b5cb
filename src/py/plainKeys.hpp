// Whether a lookup in a dict can run Python code. The host compares a key it looks up with
// each stored key of the same hash: by identity first, then by the stored key's equality,
// which may be Python code (a metaclass's __eq__, any object's). A dict whose keys are all
// classes of the metaclass `type` itself compares them by identity alone, so looking a
// class (of that metaclass) up in it runs no Python code and allocates nothing; one whose
// keys are all exactly str compares them as strings, so merging its items into a dict that
// holds nothing else (their hashes are stored with them) runs no Python code either.
#pragma once

#include <Python.h>

namespace py {

// Whether `plain(key)` holds for every key of the dict.
template <class Plain> bool keysAll(PyObject* dict, Plain plain) {
    Py_ssize_t at = 0;
    PyObject *key, *value;
    while (PyDict_Next(dict, &at, &key, &value))
        if (!plain(key)) return false;
    return true;
}

inline bool classKeysOnly(PyObject* dict) {
    return keysAll(dict, [](PyObject* key) { return Py_IS_TYPE(key, &PyType_Type); });
}

inline bool strKeysOnly(PyObject* dict) {
    return keysAll(dict, [](PyObject* key) { return PyUnicode_CheckExact(key); });
}

} // namespace py
