/*
 * Reads an entity's components and its flag lists straight from the objects when they have exact
 * types, and falls back to calls by name otherwise, setting pythonMayRun. Flag tests go by index
 * over lists of exact scalar types. DictSeen records a dict's version tag, and whether its keys
 * are plain classes, so that a later read can tell whether the dict still holds.
 */
#include "collision/parts.hpp"

#include "py/call.hpp"
#include "py/cast.hpp"
#include "py/plainKeys.hpp"
#include "resources/entity.hpp"

namespace {

py::Name nGetComponent("getComponent");

// bool is tested with PyBool_Check, since bool cannot be subclassed.
bool isPlainFlag(PyObject* item) {
    return PyUnicode_CheckExact(item) || PyLong_CheckExact(item) || PyFloat_CheckExact(item) ||
           PyBool_Check(item) || item == Py_None;
}

} // namespace

py::Ref componentOf(PyObject* entity, PyTypeObject* componentType, bool& pythonMayRun) {
    PyObject* key = py::asObject(componentType);
    if (Py_IS_TYPE(entity, Entity::type)) {
        // The dict is held so that it stays alive if a key comparison runs Python code that
        // replaces the entity's components.
        py::Ref components = py::Ref::borrow(py::cast<Entity>(entity)->components);
        if (PyDict_CheckExact(components.get())) {
            // When some key is not a plain class, a lookup may compare keys through Python code.
            if (!py::classKeysOnly(components.get())) pythonMayRun = true;
            PyObject* found = PyDict_GetItemWithError(components.get(), key);
            if (!found && PyErr_Occurred()) return py::Ref();
            // A missing key gives None rather than an error.
            return py::Ref::borrow(found ? found : Py_None);
        }
    }
    pythonMayRun = true;
    return py::callMethod(entity, nGetComponent, key);
}

bool checkComponent(PyObject* component, PyTypeObject* componentType) {
    // PyObject_TypeCheck also admits subclasses of the component type.
    if (component == Py_None || PyObject_TypeCheck(component, componentType)) return true;
    return py::cannotConvert(component, componentType);
}

bool plainFlags(PyObject* flags) {
    if (!PyList_CheckExact(flags)) return false;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(flags); ++i)
        if (!isPlainFlag(PyList_GET_ITEM(flags, i))) return false;
    return true;
}

int plainFlagsMeet(PyObject* ignoreFlags, PyObject* hasFlags) {
    // As the plain walk iterates the one and searches the other, each item of the list
    // compared with the flag (the comparisons of these types are the host's own).
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(ignoreFlags); ++i) {
        PyObject* flag = PyList_GET_ITEM(ignoreFlags, i);
        for (Py_ssize_t j = 0; j < PyList_GET_SIZE(hasFlags); ++j) {
            // A result of -1 (an error) is returned as well as 1 (a match). The hasFlags item
            // stands on the left of the comparison.
            int equal = PyObject_RichCompareBool(PyList_GET_ITEM(hasFlags, j), flag, Py_EQ);
            if (equal != 0) return equal;
        }
    }
    return 0;
}

PyObject* plainComponents(PyObject* entity) {
    if (!Py_IS_TYPE(entity, Entity::type)) return nullptr;
    PyObject* components = py::cast<Entity>(entity)->components;
    return PyDict_CheckExact(components) ? components : nullptr;
}

void DictSeen::seen(PyObject* liveDict) {
    dict = liveDict;
    // When no tag can be read, tagged is false, and holds() then never succeeds.
    tagged = py::dictVersion(liveDict, version);
    classKeys = py::classKeysOnly(liveDict);
}
