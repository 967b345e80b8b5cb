// Vector2, the engine's shared 2-D vector, and the angle conversion factors.
#pragma once

#include "py/classdef.hpp"
#include "py/import.hpp"
#include "py/watched.hpp"

// Set when the import runs the geometry segment.
extern double RAD2DEG;
extern double DEG2RAD;

struct Vector2;
struct Vector2Ops {
    double (*length)(const Vector2* self);
};

struct Vector2 {
    PyObject_HEAD
    const Vector2Ops* ops;
    // Read by the engine's snapshots (py/watched.hpp): written through assign, or a writer
    // that names the vector.
    py::Watched<double> x;
    py::Watched<double> y;

    double length() const { return ops->length(this); }
    // Both coordinates, with one note of the change.
    void assign(double newX, double newY) {
        py::Writing writing(reinterpret_cast<PyObject*>(this));
        x.set(writing, newX);
        y.set(writing, newY);
    }

    static inline PyTypeObject* type = nullptr;
    static const Vector2Ops table;
};

// A new vector of the base type.
PyObject* newVector2(double x, double y);

py::ClassDef& vector2Class();
extern const py::Segment geometryMathSegment;
