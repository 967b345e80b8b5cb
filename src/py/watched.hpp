// A field of an engine object that the engine's snapshots read and then trust from one
// reading to the next (py/changes.hpp). It reads as its value and lies in memory as the
// value itself, so the hot readers (the movement pass, the raycaster) read it as they
// would a plain field. It is written only by a writer that names the object whose field
// it is, and that writer notes the change of that object in the change log before
// anything else can happen; an object field's old value is released last, since its
// release may run Python code, which may read the snapshots. So a write that forgets to
// tell the snapshots does not compile:
//     vector->x = 1.0;                     // error: no assignment
//     vector->x.set(self, 1.0);            // the change of `self` noted
//     {
//         py::Writing writing(self);       // several fields of one object, one note,
//         vector->x.set(writing, 1.0);     // made once all of them are written
//         vector->y.set(writing, 2.0);
//     }
//     component->pos.assign(self, vector); // an object field: the new value referenced,
//                                          // the change noted, the old value released
// An object that nothing can have read yet (just allocated, never handed out) takes its
// first values with fresh(), which notes nothing: no snapshot holds it, so none can be
// told anything of it.
#pragma once

#include "py/changes.hpp"

#include <type_traits>

namespace py {

// The writes of several watched fields of one object, noted once when it goes.
class Writing {
  public:
    explicit Writing(PyObject* owner) noexcept : owner_(owner) {}
    ~Writing() { changes::changed(owner_); }
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

  private:
    PyObject* owner_;
};

template <class T> class Watched {
    static_assert(std::is_trivially_copyable_v<T>, "a watched value is a plain value");

  public:
    Watched() = default;
    Watched(const Watched&) = default; // a copy is only read
    Watched& operator=(const Watched&) = delete;

    operator T() const noexcept { return value_; }
    T get() const noexcept { return value_; }

    void set(PyObject* owner, T value) noexcept {
        value_ = value;
        changes::changed(owner);
    }
    void set(Writing&, T value) noexcept { value_ = value; }
    void fresh(T value) noexcept { value_ = value; }

  private:
    T value_;
};

// An object field: an owned reference, never null once its object is constructed.
template <> class Watched<PyObject*> {
  public:
    Watched() = default;
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;

    operator PyObject*() const noexcept { return value_; }
    PyObject* get() const noexcept { return value_; }

    // Holds `value` (a reference of its own) in place of the old value, which is released
    // once the change is noted.
    void assign(PyObject* owner, PyObject* value) noexcept {
        Py_INCREF(value);
        PyObject* old = value_;
        value_ = value;
        changes::changed(owner);
        Py_XDECREF(old);
    }
    // The first value of an object just allocated (a reference of its own), and the release
    // of the last one as the object is freed: nothing else can see either.
    void fresh(PyObject* value) noexcept {
        Py_INCREF(value);
        value_ = value;
    }
    void releaseWithOwner() noexcept { Py_CLEAR(value_); }

  private:
    PyObject* value_;
};

template <class T> struct IsWatched : std::false_type { using Value = T; };
template <class T> struct IsWatched<Watched<T>> : std::true_type { using Value = T; };

static_assert(sizeof(Watched<double>) == sizeof(double) &&
                  std::is_standard_layout_v<Watched<double>> &&
                  sizeof(Watched<PyObject*>) == sizeof(PyObject*) &&
                  std::is_standard_layout_v<Watched<PyObject*>>,
              "a watched field lies in memory as its value");

} // namespace py
