// The verifying mode's checks of a body snapshot (collision/verify.hpp): the snapshot against
// one read afresh, and one body against its live objects.
#include "collision/bodies.hpp"
#include "collision/verify.hpp"
#include "core/collision.hpp"
#include "geometryMath.hpp"
#include "py/cast.hpp"
#include "resources/motionComponents.hpp"

using collision::sameBits;

// --- the snapshot against the live bodies -------------------------------------------------

void BodyIndex::checkBody(Found body, PyObject* item) const {
    // The Found number carries the place in its high 32 bits and the id in its low 32 bits. The
    // entity is checked twice, in the body record and in entities_ by place, because the two are
    // kept separately and either could go stale on its own.
    size_t place = placeOf(body);
    const Body& read = bodies_[uint32_t(body)];
    if (read.entity.get() != item || entities_[place] != item)
        verify::fail("another entity stands at this place", place, item);
    verify::LiveBody live;
    // The live objects are read afresh through verify::readLive. The check fails when that read no
    // longer finds the item plain.
    if (!verify::readLive(item, live))
        verify::fail("a body read from the snapshot is no longer plain", place, item);
    const Hot& hot = hot_[uint32_t(body)];
    // Hot.collider is a raw copy that the pass dereferences, so it must match the live collider
    // just as the held reference must.
    if (py::asObject(live.collider) != read.collider.get() || hot.collider != live.collider)
        verify::fail("its CollisionComponent was replaced", place, item);
    if (py::asObject(live.vector) != read.vector.get())
        verify::fail("its position vector was replaced", place, item);
    if (!sameBits(hot.radius, live.collider->radius) ||
        hot.trigger != bool(live.collider->isOnlyTrigger))
        verify::fail("its radius or trigger changed", place, item);
    // The centre is the grid's own copy of x and y, which must still match the vector's fields.
    raycast::Vec2 centre = this->centre(body);
    if (!sameBits(centre.x, live.vector->x) || !sameBits(centre.y, live.vector->y))
        verify::fail("it stands elsewhere", place, item);
}

// Builds a second snapshot from the whole list, holding no owner and counting no other holders,
// and compares the two place by place. The two may give the same body different ids, since this
// one reuses freed ids, so each side is reached through its own at(place) and never by a shared
// id.
void BodyIndex::checkAgainstFresh(PyObject* list, PyObject* owner) const {
    BodyIndex fresh(false);
    fresh.readAll(list, owner, 0);
    if (fresh.size() != size()) verify::fail("the number of bodies differs", size(), list);
    for (size_t place = 0; place < size(); ++place) {
        Found mine = at(place), theirs = fresh.at(place);
        const Body &a = bodies_[uint32_t(mine)], &b = fresh.bodies_[uint32_t(theirs)];
        const Hot &x = hot_[uint32_t(mine)], &y = fresh.hot_[uint32_t(theirs)];
        PyObject* entity = b.entity.get();
        if (a.entity.get() != entity || entities_[place] != entity)
            verify::fail("another entity stands at this place", place, entity);
        if (a.collider.get() != b.collider.get() || a.position.get() != b.position.get() ||
            a.vector.get() != b.vector.get())
            verify::fail("its components or vector differ", place, entity);
        if (x.plain != y.plain || x.collider != y.collider || !sameBits(x.radius, y.radius) ||
            x.trigger != y.trigger)
            verify::fail("what the pass reads of its CollisionComponent differs", place, entity);
        // A body counts as filed wrongly when its membership in unplain_ equals its plainness,
        // since only non-plain bodies belong there.
        if (unplain_.contains(uint32_t(mine)) == x.plain)
            verify::fail("it is filed as plain or not wrongly", place, entity);
        // Grid places and flags are compared only for plain bodies. Other bodies are visited the
        // long way and never read from here.
        if (!x.plain) continue;
        if (!sameBits(grid_.x(uint32_t(mine)), fresh.grid_.x(uint32_t(theirs))) ||
            !sameBits(grid_.y(uint32_t(mine)), fresh.grid_.y(uint32_t(theirs))))
            verify::fail("it stands elsewhere in the grid", place, entity);
        // Flag plainness is compared only while flagsKnown_ holds. A catch-up that follows Python
        // code, while flag lists are held elsewhere, leaves it stale until knowFlags runs.
        if (flagsKnown_ && (x.plainFlags != y.plainFlags ||
                            unplainFlags_.contains(uint32_t(mine)) == x.plainFlags))
            verify::fail("whether its flags can be searched differs", place, entity);
    }
}
