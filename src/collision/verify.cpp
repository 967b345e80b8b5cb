/*
 * Checks answers taken from the collision snapshots against the live objects, read without Python
 * code, and ends the process on any difference. on() reads the environment switch once; fail()
 * puts the body's place and entity into a fatal message. readLive reads a body's collider and
 * position vector as the plain walk does. passedOver uses it to retest each skipped body against
 * the mover, and probeSkipped casts a wall probe that the pass left out.
 */
#include "collision/verify.hpp"

#include "collision/parts.hpp"
#include "core/collision.hpp"
#include "geometryMath.hpp"
#include "py/cast.hpp"
#include "py/plainKeys.hpp"
#include "resources/entity.hpp"
#include "resources/motionComponents.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace verify {

bool on() {
    // A function-local static is set on the first call, so the environment is read once per
    // process; only the exact value "1" turns checking on.
    static const bool verifying = [] {
        const char* value = std::getenv("QUORVELIN_VERIFY_SNAPSHOTS");
        return value && std::strcmp(value, "1") == 0;
    }();
    return verifying;
}

void fail(const char* what, size_t place, PyObject* entity) {
    // snprintf cuts a longer message to fit the 256 bytes rather than overflowing.
    char message[256];
    std::snprintf(message, sizeof message,
                  "quorvelin: the collision snapshot differs from the live bodies: %s (the body "
                  "at place %zu of the list, entity at %p)",
                  what, place, static_cast<void*>(entity));
    Py_FatalError(message);
}

bool readLive(PyObject* entity, LiveBody& out) {
    PyObject* components = plainComponents(entity);
    // Any entity whose components need Python code to read gives false before either component is
    // looked up.
    if (!components || !py::classKeysOnly(components)) return false;
    out.collider = py::instanceOf<CollisionComponent>(
        PyDict_GetItem(components, py::asObject(CollisionComponent::type)));
    auto* position = py::instanceOf<PositionComponent>(
        PyDict_GetItem(components, py::asObject(PositionComponent::type)));
    out.vector = position ? position->position() : nullptr;
    return out.collider && out.vector;
}

void passedOver(const MoverState& mover, PyObject* list, size_t from, size_t to) {
    // The length is read at each place, so places past the list's end are skipped, as the header's
    // clamping says.
    for (size_t place = from; place < to && Py_ssize_t(place) < PyList_GET_SIZE(list); ++place) {
        PyObject* entity = PyList_GET_ITEM(list, Py_ssize_t(place));
        LiveBody live;
        if (!readLive(entity, live))
            fail("passed over a body that the plain walk reads by Python code, or that lacks "
                 "its parts",
                 place, entity);
        // The mover's own body is never tested against itself.
        if (py::asObject(live.collider) == mover.body) continue;
        if (PyList_GET_SIZE(mover.ignoreFlags) > 0) {
            PyObject* hasFlags = live.collider->hasFlags;
            if (!plainFlags(hasFlags))
                fail("passed over a body whose flags the plain walk searches by Python code", place,
                     entity);
            int meet = plainFlagsMeet(mover.ignoreFlags, hasFlags);
            if (meet < 0)
                fail("the flags of a body passed over could not be searched", place, entity);
            if (meet > 0) continue;
        }
        // bodyContact gets copies, so every place is tested from the same move and next.
        raycast::Vec2 move = mover.move, next = mover.next;
        if (collision::bodyContact(mover.old, mover.radius, {live.vector->x, live.vector->y},
                                   live.collider->radius, live.collider->isOnlyTrigger, move, next))
            fail("passed over a body that touches the mover", place, entity);
    }
}

void probeSkipped(const uint8_t* cells, int32_t width, int32_t height, const raycast::Vec2& origin,
                  raycast::Vec2 dir, double radius, const raycast::Vec2& next) {
    raycast::Vec2 pushed = next;
    // Null cells mean no walls, so there is nothing to check.
    if (cells && collision::probeWall(cells, width, height, origin, dir, radius, origin, pushed))
        fail("a wall probe that was not cast touches a wall", 0, Py_None);
}

} // namespace verify
