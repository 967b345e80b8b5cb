// The verifying mode of the collision snapshots. With QUORVELIN_VERIFY_SNAPSHOTS=1 in the
// environment of the process (read once, at the first movement pass or ray query; the
// sanitized test run sets it), every answer that a snapshot gives is recomputed from the
// live objects, without the snapshot and without Python code:
//   - every catch-up is compared, field by field, with a snapshot read afresh from the list
//     (BodyIndex::checkAgainstFresh);
//   - every body that the movement pass visits from the snapshot is read again live and
//     compared with what the snapshot says of it (BodyIndex::checkBody), and every body that
//     it passes over is tested as the plain walk would test it at that moment: it must be a
//     body that the plain walk reads without Python code, and it must not touch the mover
//     (passedOver);
//   - every wall probe that the pass does not cast (no solid cell within reach) is cast on
//     the live cells and must not touch;
//   - every ray query's answer for the bodies that it read from its snapshot is worked out
//     again by a walk over those bodies, read live.
// Any difference ends the process with Py_FatalError and a message that names the body
// (its place in the list and its entity) and what differed: a snapshot that cannot be
// trusted must not let a game run on.
#pragma once

#include "core/raycast.hpp"

#include <Python.h>

#include <cstddef>

struct CollisionComponent;
struct Vector2;

namespace verify {

bool on();

[[noreturn]] void fail(const char* what, size_t place, PyObject* entity);

// A body read as the plain walk reads it, where that needs no Python code: the entity is
// exactly an Entity holding exactly a dict of plain classes, with both components and a
// position vector. False (and nothing read) otherwise.
struct LiveBody {
    CollisionComponent* collider = nullptr;
    Vector2* vector = nullptr;
};
bool readLive(PyObject* entity, LiveBody& out);

// What a body test of the mover reads of it, as it stands at that moment.
struct MoverState {
    raycast::Vec2 old;
    double radius;
    PyObject* body;        // its CollisionComponent
    PyObject* ignoreFlags; // exactly a list of plain flags (or the pass walks every body)
    raycast::Vec2 move;
    raycast::Vec2 next;
};

// The bodies at places [from, to) of `list` (clamped to its length), which the movement
// pass passes over: each must be plain, and the plain walk's tests of it must find no
// contact.
void passedOver(const MoverState& mover, PyObject* list, size_t from, size_t to);

// A probe that the pass does not cast, cast on the walls as they are: it must not touch.
void probeSkipped(const uint8_t* cells, int32_t width, int32_t height, const raycast::Vec2& origin,
                  raycast::Vec2 dir, double radius, const raycast::Vec2& next);

} // namespace verify
