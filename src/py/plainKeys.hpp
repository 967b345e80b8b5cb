// Whether a lookup in a dict can run Python code. The host compares a key it looks up with
// each stored key of the same hash: by identity first, then by the stored key's equality,
// which may be Python code (a metaclass's __eq__, any object's). A dict whose keys are all
// classes of the metaclass `type` itself compares them by identity alone, so looking a
// class (of that metaclass) up in it runs no Python code and allocates nothing; one whose
// keys are all exactly str compares them by the host's own string equality, so looking an
// exact str up in it runs none either, and merging its items into a dict that holds
// nothing else (their hashes are stored with them) runs none.
#pragma once

#include "py/dictVersion.hpp"

#include <Python.h>

#include <cstdint>

namespace py {

// Whether every key of `dict` is exactly of `keyType`.
inline bool keysExactly(PyObject* dict, PyTypeObject* keyType) {
    Py_ssize_t at = 0;
    PyObject *key, *value;
    while (PyDict_Next(dict, &at, &key, &value))
        if (!Py_IS_TYPE(key, keyType)) return false;
    return true;
}

inline bool classKeysOnly(PyObject* dict) {
    return keysExactly(dict, &PyType_Type);
}

inline bool strKeysOnly(PyObject* dict) {
    return keysExactly(dict, &PyUnicode_Type);
}

// For a dict that is looked up often and seldom changed (a class's own dict, whose keys only
// code that reached the dict itself can make anything but str): whether its keys are all
// exactly str, read again only when its version tag (py/dictVersion.hpp) moved.
class StrKeysSeen {
  public:
    bool strKeysOnly(PyObject* dict) {
        if (tagged_ && dict == dict_ && dictVersionAgain(dict) == version_) return strKeys_;
        dict_ = dict;
        tagged_ = dictVersion(dict, version_);
        strKeys_ = py::strKeysOnly(dict);
        return strKeys_;
    }

  private:
    PyObject* dict_ = nullptr; // compared only
    uint64_t version_ = 0;
    bool tagged_ = false;
    bool strKeys_ = false;
};

} // namespace py
