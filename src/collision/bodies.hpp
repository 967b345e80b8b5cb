// What the movement pass and the ray queries know of the entities they read: a snapshot
// of a body list with, for each body, the entity, its CollisionComponent, its
// PositionComponent and the Vector2 of its position, and their places in a grid
// (core/bodyGrid.hpp) that finds the few bodies a mover or a ray could touch.
//
// The snapshot holds a reference to each object it reads later (the entities, the two
// components, the vectors; a movement system's snapshot also holds the body system whose
// list it reads), so whatever Python code does between two readings, what it follows is
// alive; the owning system shows them to the collector (visit, clear). What it lets go of
// while it catches up (a body that left, a component replaced) it keeps until a point where
// Python code may run anyway (releaseLetGo): a last reference's finalizer never runs inside
// a catch-up. It does not hold the containers whose holders it counts (the body list, the
// components dicts, the flag lists).
//
// It stays true without reading the bodies again: every engine writer of what it read
// notes the object in the change log (py/changes.hpp; the fields are py::Watched), and
// catchUp reads the log since the last time and reads again only the bodies it names (a
// vector moved: its place in the grid; anything else: the body from its entity on). What
// the log cannot tell, the snapshot checks whenever Python code may have run since:
//   - the list, when something besides its system (and the caller) holds it: its items are
//     compared with those read;
//   - a components dict that something besides its entity holds: its version tag (on
//     3.12+ the engine's dict watcher notes every change of the dicts read in the log);
//   - a flag list that something besides its CollisionComponent holds: whether it can
//     still be searched without Python code, and only when a mover that has flags to ignore
//     asks (knowFlags); a flag test itself reads the list afresh.
// A container that nothing else holds can be changed only through its owner, whose
// writers note it, or by code that got it from its owner, whose readers note that, or
// from the collector's lists, whose audit events drop the log; a dropped log or a new list
// make catchUp read every body again. Without the audit hook every container counts as
// held elsewhere.
//
// Bodies keep their numbers in the grid (ids) while the list changes around them: a
// member that leaves frees its id, one that joins takes a free one, and only the places
// of the bodies behind the change move.
//
// A body whose entity is exactly an Entity holding exactly a dict of classes, with both
// components and a position vector, is "plain": the pass reads it from here. Any other (a
// Python subclass, which answers getComponent by name; a missing component; a vector that
// is None) is visited in the list's order the long way, by the plain algorithm.
#pragma once

#include "collision/parts.hpp"
#include "core/addressIndex.hpp"
#include "core/bodyGrid.hpp"
#include "core/raycast.hpp"
#include "py/changes.hpp"
#include "py/ref.hpp"

#include <cstdint>
#include <utility>
#include <vector>

struct CollisionComponent;

// A set of ids that takes one in and lets one go in constant time, in no particular order.
class IdSet {
  public:
    void clear() {
        ids_.clear();
        at_.clear();
    }
    void insert(uint32_t id);
    void erase(uint32_t id);
    size_t size() const { return ids_.size(); }
    bool empty() const { return ids_.empty(); }
    bool contains(uint32_t id) const { return id < at_.size() && at_[id] != absent; }
    const uint32_t* begin() const { return ids_.data(); }
    const uint32_t* end() const { return ids_.data() + ids_.size(); }

  private:
    static constexpr uint32_t absent = UINT32_MAX;
    std::vector<uint32_t> ids_;
    std::vector<uint32_t> at_; // by id: its place in ids_, or absent
};

class BodyIndex {
  public:
    // A movement system's snapshot holds the body system it reads (`holdsOwner`); a body
    // system's own snapshot does not hold the system that holds it.
    explicit BodyIndex(bool holdsOwner) noexcept : holdsOwner_(holdsOwner) {}
    BodyIndex(const BodyIndex&) = delete;
    BodyIndex& operator=(const BodyIndex&) = delete;

    struct Body {
        py::Ref entity;            // the list's item at its place
        py::Ref collider;          // its CollisionComponent, when its dict gave one
        py::Ref position;          // its PositionComponent, likewise
        py::Ref vector;            // the Vector2 of its position, when plain
        DictSeen components;       // of the entity, when plainComponents gave a dict
        PyObject* flags = nullptr; // the collider's hasFlags when read (it holds them)
        bool living = false;
        bool dictNoted = false;    // the dict is indexed: the watcher notes its changes
        bool dictShared = false;   // something besides the entity held its dict
        bool flagsShared = false;  // something besides the collider held its flags
        bool vectorShared = false; // another body held its vector too, when read
    };

    // What the body pass reads of each candidate, side by side for the cache: copies of
    // the fields of its CollisionComponent, as they are while the snapshot is true.
    struct Hot {
        CollisionComponent* collider; // null unless plain; held by its body
        double radius;
        bool plain;
        bool trigger;
        bool plainFlags; // its hasFlags could be searched without Python code when last read
    };

    // Caught up with `list` and no Python code run since: the caller may read the
    // snapshot.
    bool current(PyObject* list) const {
        return !stale_ && list_ == list && reader_.caughtUp() &&
               PyList_GET_SIZE(list) == Py_ssize_t(idAt_.size());
    }
    // Python code may have run: what the log cannot tell must be checked again.
    void pythonRan() { stale_ = true; }
    // The grid may file its bodies again at the next catch-up (a pass begins).
    void settleSoon() { settle_ = true; }
    // Brings the snapshot up to date with `list` (a list) as it is now, of which `owner`
    // (an object of AbstractSystem's layout) is the system, and which the caller holds
    // `held` references to. Runs no Python code and releases nothing. Whether anything it
    // held changed: bodies, their places or where they stand.
    bool catchUp(PyObject* list, PyObject* owner, Py_ssize_t held);
    // Whether catching up after Python code costs a read of the whole list or more: the
    // list or many of its bodies' containers are held elsewhere.
    bool catchUpIsCostly() const { return listShared_ || 8 * sharedDicts_.size() > idAt_.size(); }
    // Releases what the snapshot has let go of since the last time: at a point where Python
    // code may run anyway, since a finalizer may. The snapshot must be caught up afterwards.
    void releaseLetGo();

    // The references it holds, as the collector sees them (Py_VISIT), and letting go of
    // all of them at once (the next catch-up reads everything afresh).
    int visit(visitproc visit, void* arg) const;
    void clear();

    // Whether the plainness of every body's flags is known as it is now: true after a
    // full read and after knowFlags, false after a catch-up that followed Python code while
    // flag lists are held elsewhere.
    bool flagsKnown() const { return flagsKnown_; }

    size_t size() const { return idAt_.size(); }
    // A body as the queries name it: its place in the list and its id, which names it in
    // the snapshot (place << 32 | id, so that such numbers sort by place).
    using Found = uint64_t;
    static size_t placeOf(Found body) { return size_t(body >> 32); }
    Found at(size_t place) const { return Found(place) << 32 | idAt_[place]; }
    const Body& body(Found body) const { return bodies_[uint32_t(body)]; }
    PyObject* entity(Found body) const { return bodies_[uint32_t(body)].entity.get(); }
    const Hot& hot(Found body) const { return hot_[uint32_t(body)]; }
    // Where a plain body stands: its vector's x and y.
    raycast::Vec2 centre(Found body) const {
        return {grid_.x(uint32_t(body)), grid_.y(uint32_t(body))};
    }

    // The vector, held by some bodies perhaps, was written (Vector2::assign noted it).
    // `hint` names the body that holds it, if any, as far as the caller knows, and is set to
    // the one that does when it is the only one.
    void vectorMoved(PyObject* vector, uint32_t& hint);

    // The bodies from place `from` on within reach of (x, y) (BodyGrid::candidates), with
    // every body that is not plain, and with those whose flags cannot be searched from here
    // when `withFlags` (their plainness made known first), ascending: the first ones of
    // `out`, as many as it returns (`out` keeps its size from one query to the next).
    size_t candidates(double x, double y, double reach, size_t from, bool withFlags,
                      std::vector<Found>& out);
    // The bodies near the segment from (x0, y0) to (x1, y1) (BodyGrid::alongSegment), with
    // every body that is not plain, in no particular order.
    void alongSegment(double x0, double y0, double x1, double y1, double reach,
                      std::vector<Found>& out);
    // The largest |radius| of the bodies that the grid places.
    double largestRadius() const { return grid_.largestRadius(); }
    // The first place whose body is not plain, or size().
    size_t firstUnplain() const;

    // The verifying mode's checks (collision/verify.hpp), which end the process on a
    // difference: the snapshot, just caught up, against one read afresh from the list; one
    // plain body, about to be read from the current snapshot, against its live objects
    // (`item` the list's item at its place).
    void checkAgainstFresh(PyObject* list, PyObject* owner) const;
    void checkBody(Found body, PyObject* item) const;

  private:
    // What the parts index tells of an address: the body's id (entry >> roleBits) and
    // which of its objects lies there.
    enum Role : uint32_t { entityRole, positionRole, colliderRole, vectorRole, dictRole };
    static constexpr uint32_t roleBits = 3;
    static uint32_t entry(uint32_t id, Role role) { return id << roleBits | role; }
    static uint32_t idOf(uint32_t entry) { return entry >> roleBits; }
    static Role roleOf(uint32_t entry) { return Role(entry & ((1u << roleBits) - 1)); }

    void readAll(PyObject* list, PyObject* owner, Py_ssize_t held);
    void lose() { list_ = owner_ = nullptr; }
    bool sharedList(PyObject* list, PyObject* owner, Py_ssize_t held) const;
    bool sameItems(PyObject* list) const;
    void splice(PyObject* list);
    uint32_t newBody(PyObject* entity, uint32_t place);
    void dropBody(uint32_t id);
    collision::GridBody readFields(uint32_t id);
    void readBody(uint32_t id);
    void forgetBody(uint32_t id);
    void letGo(py::Ref& held); // kept until releaseLetGo
    void letGoOf(Body& body);  // every reference the body holds
    void hold(py::Ref& held, PyObject* object);
    void mark(uint32_t id);
    void readMarked();
    void checkSharedDicts();
    void knowFlags();
    bool move(uint32_t id, PyObject* vector);

    bool holdsOwner_;
    bool stale_ = true;
    bool settle_ = false;
    bool flagsKnown_ = false;
    PyObject* list_ = nullptr;  // compared only: its replacement in the system is noted
    PyObject* owner_ = nullptr; // compared only; held in ownerHeld_ where holdsOwner_
    py::Ref ownerHeld_;
    bool listShared_ = true;
    py::changes::Reader reader_;

    std::vector<PyObject*> entities_; // by place: the list's items as read
    std::vector<uint32_t> idAt_;      // by place
    std::vector<Body> bodies_;        // by id
    std::vector<Hot> hot_;            // by id
    std::vector<uint32_t> placeOf_;   // by id
    std::vector<uint32_t> freeIds_;
    AddressIndex parts_; // each body's entity, components, vector and dict -> id and role
    collision::BodyGrid grid_;
    std::vector<py::Ref> letGo_; // released by releaseLetGo

    IdSet unplain_;      // the bodies that are not plain
    IdSet unplainFlags_; // the plain bodies whose flags cannot be searched from here
    IdSet sharedDicts_;  // the bodies whose dicts are held elsewhere, where not noted
    IdSet sharedFlags_;  // the plain bodies whose flag lists are held elsewhere

    // The work of one catch-up.
    std::vector<uint32_t> marked_;                      // ids to read again
    std::vector<uint64_t> markedIn_;                    // by id: the catch-up that marked it
    uint64_t catchUps_ = 0;                             // numbers the catch-ups
    std::vector<std::pair<uint32_t, PyObject*>> moves_; // ids whose vectors were written
};
