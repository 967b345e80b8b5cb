#include "collision/step.hpp"

#include "collision/verify.hpp"
#include "core/collision.hpp"
#include "engine.hpp"
#include "geometryMath.hpp"
#include "py/call.hpp"
#include "py/cast.hpp"
#include "py/errors.hpp"
#include "resources/level.hpp"
#include "resources/motionComponents.hpp"

#include <array>
#include <cmath>

namespace {

using collision::sameBits;
using raycast::Vec2;

py::Name nFireEvent("fireEvent");

constexpr const char* stepContext = "quorvelin.MovementSystem._moveWithCollisionDetection";
constexpr const char* pairContext = "quorvelin._collisionDist";

Vec2 at(const Vector2* vector) {
    return {vector->x, vector->y};
}

// References that a step holds across its work, any of which may be the last one by the
// time the step lets go of it (a handler replaced the component, the vector or the list that
// held it): the snapshot is told before such a release, since a finalizer may run Python
// code. Declared after the references, so that it looks at them before they go.
template <size_t Count> class LastReleases {
  public:
    template <class... Refs>
    explicit LastReleases(MovementPass& pass, const Refs&... refs) : pass_(pass), refs_{&refs...} {}
    ~LastReleases() {
        if (!py::mayTouchObjects()) return; // a thread the exiting host ends keeps them
        for (const py::Ref* ref : refs_)
            if (*ref && Py_REFCNT(ref->get()) == 1) {
                pass_.pythonRan();
                return;
            }
    }
    LastReleases(const LastReleases&) = delete;
    LastReleases& operator=(const LastReleases&) = delete;

  private:
    MovementPass& pass_;
    std::array<const py::Ref*, Count> refs_;
};
template <class... Refs>
LastReleases(MovementPass&, const Refs&...) -> LastReleases<sizeof...(Refs)>;

// --- contacts -----------------------------------------------------------------------------

// engine.fireEvent(CollisionEvent(entity, other)), the handlers called at once.
bool fire(MovementSystem* self, PyObject* entity, PyObject* other, MovementPass& pass) {
    py::Ref engine = py::Ref::borrow(self->engine);
    // Nobody would see the event: it need not be made at all.
    if (nobodyListens(engine.get(), py::asObject(CollisionEvent::type))) return true;
    pass.pythonRan();
    py::Ref fireEvent = py::getAttr(engine.get(), nFireEvent);
    if (!fireEvent) return false;
    py::Ref event(
        PyObject_CallFunctionObjArgs(py::asObject(CollisionEvent::type), entity, other, nullptr));
    return event && py::Ref(PyObject_CallOneArg(fireEvent.get(), event.get()));
}

// The mover of one collision step.
struct Mover {
    MovementSystem* system;
    PyObject* entity;
    CollisionComponent* body;
    Vector2* old; // its position vector: the origin of the step and the place of write-back
    Vec2 move;    // carried from contact to contact, so corrections add up
    Vec2 next;
};

// Whether a value of the mover's ignoreFlags is among the other body's hasFlags: 1, 0, or
// -1 with the error set.
int ignores(PyObject* ignoreFlags, PyObject* other) {
    py::Ref flags = py::Ref::borrow(ignoreFlags);
    py::Ref iterator(PyObject_GetIter(flags.get()));
    if (!iterator) return -1;
    while (py::Ref flag{PyIter_Next(iterator.get())}) {
        auto* body = py::instanceOf<CollisionComponent>(other);
        if (!body) return py::noAttribute(other, "hasFlags");
        py::Ref hasFlags = py::Ref::borrow(body->hasFlags);
        int found = PySequence_Contains(hasFlags.get(), flag.get());
        if (found != 0) return found;
    }
    return PyErr_Occurred() ? -1 : 0;
}

// The body test of one pair whose parts are read the long way: an error is printed and
// the pair counts as not touching.
bool collisionDist(Mover& m, PyObject* otherVector, PyObject* otherBody, MovementPass& pass) {
    auto* other = py::instanceOf<Vector2>(otherVector);
    auto* body = py::instanceOf<CollisionComponent>(otherBody);
    if (other && body)
        return collision::bodyContact(at(m.old), m.body->radius, at(other), body->radius,
                                      body->isOnlyTrigger, m.move, m.next);
    if (!other)
        PyErr_Format(PyExc_TypeError, "unsupported operand type(s) for -: '%.100s' and '%.100s'",
                     Py_TYPE(otherVector)->tp_name, Vector2::type->tp_name);
    else
        py::noAttribute(otherBody, "_radius");
    pass.pythonRan();
    py::printUnraisable(pairContext);
    return false;
}

// One body visited by the plain algorithm: its components fetched (by name unless the
// entity is exactly an Entity), its flags and circle tested, its contact fired.
bool visitTheLongWay(Mover& m, PyObject* other, MovementPass& pass) {
    pass.pythonRan();
    bool byName = false;
    py::Ref body = componentOf(other, CollisionComponent::type, byName);
    if (!body || !checkComponent(body.get(), CollisionComponent::type)) return false;
    if (body.get() == py::asObject(m.body)) return true;
    int skip = ignores(m.body->ignoreFlags, body.get());
    if (skip != 0) return skip > 0;
    py::Ref position = componentOf(other, PositionComponent::type, byName);
    if (!position || !checkComponent(position.get(), PositionComponent::type)) return false;
    if (position.get() == Py_None) return py::noAttribute(position.get(), "_pos");
    py::Ref vector = py::Ref::borrow(py::cast<PositionComponent>(position.get())->pos);
    if (!collisionDist(m, vector.get(), body.get(), pass)) return true;
    return fire(m.system, m.entity, other, pass);
}

// One plain body of the snapshot, which is current. Its flags are read as the plain walk
// reads them, at this point, through the component the snapshot holds; when they are plain
// (and the mover's are), the test runs no Python code and allocates nothing, so where the
// body stands is still what the snapshot says.
bool visitPlain(Mover& m, BodyIndex::Found i, bool flagsToTest, MovementPass& pass) {
    BodyIndex& snapshot = pass.bodies();
    const BodyIndex::Hot& other = snapshot.hot(i);
    if (other.collider == m.body) return true;
    if (flagsToTest) {
        PyObject* hasFlags = other.collider->hasFlags;
        // Flags whose search may run Python code: the plain walk's way from here on.
        if (!plainFlags(hasFlags)) {
            py::Ref entity = py::Ref::borrow(snapshot.entity(i));
            return visitTheLongWay(m, entity.get(), pass);
        }
        int skip = plainFlagsMeet(m.body->ignoreFlags, hasFlags);
        if (skip != 0) return skip > 0;
    }
    if (!collision::bodyContact(at(m.old), m.body->radius, snapshot.centre(i), other.radius,
                                other.trigger, m.move, m.next))
        return true;
    // Nobody would see the event: the other body's objects need not even be read.
    if (nobodyListens(m.system->engine, py::asObject(CollisionEvent::type))) return true;
    // Held across the handlers, which may take the body out of every list.
    py::Ref entity = py::Ref::borrow(snapshot.entity(i));
    return fire(m.system, m.entity, entity.get(), pass);
}

// Whether a snapshot that Python code may have changed is worth catching up before the
// next body, or that body is better visited by the plain algorithm. Mostly a catch-up
// reads the log and the few bodies it names, and always pays. Where the list, or many
// dicts, are held elsewhere it compares every item, which costs about what visiting
// eight bodies the plain way costs: then a mover catches up freely twice, and later only
// after it has visited an eighth of the list the plain way since, so bodies that make
// Python code run at every visit (a subclass, flags compared by Python code) cost about
// what a plain walk over them costs.
struct CatchUpBudget {
    int free = 2;
    size_t plainVisits = 0;

    bool worth(const BodyIndex& snapshot, PyObject* next, size_t listLength) const {
        if (!snapshot.catchUpIsCostly()) return true;
        if (!plainComponents(next)) return false; // visited the long way all the same
        return free > 0 || 8 * plainVisits >= listLength;
    }
    void caughtUp() {
        if (free > 0) --free;
        plainVisits = 0;
    }
};

// The verifying mode's view of the mover (collision/verify.hpp).
verify::MoverState stateOf(const Mover& m) {
    return {at(m.old), m.body->radius, py::asObject(m.body), m.body->ignoreFlags, m.move, m.next};
}

// Every other body of the body list, in the list's order: the live list, by index, its
// length read again before each body. The snapshot finds the bodies that can touch; the
// others are passed over, which the plain walk over them would do too.
bool bodyPass(Mover& m, MovementPass& pass) {
    py::Ref owner = py::Ref::borrow(m.system->cbs);
    auto* bodies = py::instanceOf<CollisionBodySystem>(owner.get());
    if (!bodies) return true; // no body system: no bodies
    py::Ref list = py::Ref::borrow(bodies->entities);
    LastReleases lastReleases(pass, owner, list);
    if (!PyList_Check(list.get()))
        return PyErr_Format(PyExc_TypeError, "object of type '%.200s' has no len()",
                            Py_TYPE(list.get())->tp_name),
               false;
    BodyIndex& snapshot = pass.bodies();
    std::vector<BodyIndex::Found>& found = pass.candidates();
    CatchUpBudget budget;
    bool fresh = false;
    size_t k = 0, count = 0;
    Vec2 query;
    double slack = 0.0, queryRadius = 0.0;
    bool queryFlags = false;
    bool verifying = verify::on();
    for (size_t i = 0; Py_ssize_t(i) < PyList_GET_SIZE(list.get()); ++i) {
        PyObject* ignoreFlags = m.body->ignoreFlags;
        bool noFlags = PyList_CheckExact(ignoreFlags) && PyList_GET_SIZE(ignoreFlags) == 0;
        if (!noFlags && !plainFlags(ignoreFlags)) {
            // Every body must be tested against these flags, which may fail or run Python.
            py::Ref other = py::Ref::borrow(PyList_GET_ITEM(list.get(), Py_ssize_t(i)));
            if (!visitTheLongWay(m, other.get(), pass)) return false;
            continue;
        }
        if (!snapshot.current(list.get())) {
            PyObject* next = PyList_GET_ITEM(list.get(), Py_ssize_t(i));
            if (!budget.worth(snapshot, next, size_t(PyList_GET_SIZE(list.get())))) {
                py::Ref other = py::Ref::borrow(next);
                if (!visitTheLongWay(m, other.get(), pass)) return false;
                ++budget.plainVisits;
                continue;
            }
            // The list holds a reference here, besides its system's.
            if (snapshot.catchUp(list.get(), owner.get(), 1)) fresh = false;
            budget.caughtUp();
        }
        // A handler may have resized the mover itself, or given it flags to ignore; a visit
        // may have pushed its target out of what the query covers; Python code may have
        // changed flag lists held elsewhere, which the query must know again.
        if (fresh &&
            (!sameBits(m.body->radius, queryRadius) || queryFlags != !noFlags ||
             !(std::fabs(m.next.x - query.x) <= slack && std::fabs(m.next.y - query.y) <= slack) ||
             (queryFlags && !snapshot.flagsKnown())))
            fresh = false;
        if (!fresh) {
            // One query serves the mover until pushes take its target this far from where
            // the query was made.
            queryRadius = m.body->radius;
            queryFlags = !noFlags;
            slack = std::fabs(queryRadius);
            query = m.next;
            count = snapshot.candidates(query.x, query.y, std::fabs(queryRadius) + slack, i,
                                        !noFlags, found);
            k = 0;
            fresh = true;
        }
        while (k < count && BodyIndex::placeOf(found[k]) < i)
            ++k;
        size_t place = k < count ? BodyIndex::placeOf(found[k]) : SIZE_MAX;
        if (verifying) verify::passedOver(stateOf(m), list.get(), i, place);
        if (k == count) return true;
        BodyIndex::Found next = found[k];
        i = place;
        if (!snapshot.hot(next).plain) {
            py::Ref other = py::Ref::borrow(snapshot.entity(next));
            if (!visitTheLongWay(m, other.get(), pass)) return false;
            continue;
        }
        if (verifying) snapshot.checkBody(next, PyList_GET_ITEM(list.get(), Py_ssize_t(place)));
        if (!visitPlain(m, next, !noFlags, pass)) return false;
    }
    return true;
}

// The eight probes, cast from the position before the move. Probes that cannot reach a
// wall within the radius are not cast: they would touch nothing. The level and its cells
// are read again before every probe (the cells' tag tells whether the view of them still
// holds), since Python code run by an earlier contact may have replaced or resized them.
bool wallPass(Mover& m, MovementPass& pass) {
    Vec2 origin = at(m.old);
    // The cells (by their tag) and the radius for which the walls were tested as a whole.
    uint64_t testedTag = 0;
    double testedRadius = 0.0;
    auto probe = [&](int k) {
        return Vec2{m.system->normalVectorComponents[2 * k],
                    m.system->normalVectorComponents[2 * k + 1]};
    };
    for (int i = 0; i < collision::PROBE_COUNT; ++i) {
        py::Ref level = py::Ref::borrow(m.system->level);
        auto* walls = py::instanceOf<Level>(level.get());
        if (!walls) return true; // no level: no walls
        const collision::WallGrid& view = pass.walls(walls);
        double radius = m.body->radius;
        if (pass.wallsTag() != testedTag || !sameBits(radius, testedRadius)) {
            if (!collision::wallsMayTouch(view, origin, radius)) {
                for (int k = i; k < collision::PROBE_COUNT && verify::on(); ++k)
                    verify::probeSkipped(view.cells, view.width, view.height, origin, probe(k),
                                         radius, m.next);
                return true;
            }
            testedTag = pass.wallsTag();
            testedRadius = radius;
        }
        Vec2 dir = probe(i);
        if (!collision::probeMayTouch(view, origin, dir, radius)) {
            if (verify::on())
                verify::probeSkipped(view.cells, view.width, view.height, origin, dir, radius,
                                     m.next);
            continue;
        }
        if (!collision::probeWall(view.cells, view.width, view.height, origin, dir, radius,
                                  at(m.old), m.next))
            continue;
        if (!fire(m.system, m.entity, Py_None, pass)) return false;
        testedTag = 0; // a handler ran
    }
    return true;
}

bool collisionStep(MovementSystem* self, PyObject* entity, PositionComponent* position,
                   CollisionComponent* body, Vec2 move, MovementPass& pass) {
    if (!position) return py::noAttribute(Py_None, "_pos");
    py::Ref old = py::Ref::borrow(position->pos);
    LastReleases lastRelease(pass, old);
    Vector2* vector = py::instanceOf<Vector2>(old.get());
    if (!vector) return py::noAttribute(old.get(), "x");
    Mover m{self, entity, body, vector, move, {vector->x + move.x, vector->y + move.y}};
    if (!bodyPass(m, pass) || !wallPass(m, pass)) return false;
    pass.writePosition(vector, m.next.x, m.next.y);
    return true;
}

// --- the per-entity step ----------------------------------------------------------------

// The impulse decays by |friction| per second per second; one shorter than the step
// of this frame, or of length 0.0001 or less, stops.
bool decayImpulse(VelocityComponent* velocity, double timeStep, MovementPass& pass) {
    py::Ref held = py::Ref::borrow(velocity->impulse);
    Vector2* impulse = py::instanceOf<Vector2>(held.get());
    if (!impulse) return py::noAttribute(held.get(), "length");
    double length = impulse->length();
    if (length > 0.0001) {
        double x = impulse->x, y = impulse->y;
        double norm = std::sqrt(x * x + y * y);
        if (norm != 0.0) {
            x /= norm;
            y /= norm;
        }
        double factor = std::fabs(velocity->friction) * timeStep;
        x *= factor;
        y *= factor;
        if (!(std::sqrt(x * x + y * y) > length)) {
            // A new vector: whoever holds the old one keeps its value.
            py::Ref decayed(newVector2(impulse->x - x, impulse->y - y));
            if (!decayed) return false;
            py::assign(velocity->impulse, decayed.get());
            if (!Py_IS_TYPE(held.get(), Vector2::type)) pass.pythonRan(); // its finalizer
            return true;
        }
    }
    pass.write(impulse, 0.0, 0.0);
    return true;
}

} // namespace

void moveWithCollisionDetection(MovementSystem* self, PyObject* entity, PositionComponent* position,
                                CollisionComponent* body, Vec2 move, MovementPass& pass) {
    if (collisionStep(self, entity, position, body, move, pass)) return;
    pass.pythonRan();
    py::printUnraisable(stepContext);
}

bool updateEntity(MovementSystem* self, PyObject* entity, PyObject* timeStepObject,
                  MovementPass& pass) {
    double timeStep;
    if (!PyFloat_CheckExact(timeStepObject)) pass.pythonRan(); // its conversion may be Python
    if (!py::toDouble(timeStepObject, timeStep)) return false;
    py::Ref held = py::Ref::borrow(entity);
    bool byName = false;
    PyTypeObject* const types[3] = {PositionComponent::type, VelocityComponent::type,
                                    CollisionComponent::type};
    py::Ref found[3];
    LastReleases lastReleases(pass, found[0], found[1], found[2]);
    bool fetched = pass.movers().fetch(pass.place, entity, types, found, byName);
    PyObject *position = found[0].get(), *velocity = found[1].get(), *collider = found[2].get();
    if (byName) pass.pythonRan();
    if (!fetched) return false;

    auto* motion = py::instanceOf<VelocityComponent>(velocity);
    if (!motion) return py::noAttribute(velocity, "impulse");
    if (!decayImpulse(motion, timeStep, pass)) return false;
    Vector2* speed = motion->velocityVector();
    if (!speed) return py::noAttribute(motion->velocity, "x");
    Vector2* impulse = motion->impulseVector();
    if (!impulse) return py::noAttribute(motion->impulse, "x");
    double sumX = speed->x + impulse->x, sumY = speed->y + impulse->y;
    Vec2 move{sumX * timeStep, sumY * timeStep};

    auto* place = py::instanceOf<PositionComponent>(position);
    if (auto* body = py::instanceOf<CollisionComponent>(collider)) {
        self->ops->moveWithCollisionDetection(self, entity, place, body, move, pass);
        return true;
    }
    if (!place) return py::noAttribute(position, "pos");
    py::Ref vector = py::Ref::borrow(place->pos);
    Vector2* at = py::instanceOf<Vector2>(vector.get());
    if (!at) return py::noAttribute(vector.get(), "add");
    pass.write(at, at->x + move.x, at->y + move.y);
    return true;
}

MovementPass::MovementPass(MovementSystem* system)
    : system_(py::Ref::borrow(py::asObject(system))) {
    std::unique_ptr<MovementMemory>& kept = system->native.memory;
    if (!kept) kept = std::make_unique<MovementMemory>();
    if (kept->inUse) {
        own_ = std::make_unique<MovementMemory>();
        memory_ = own_.get();
    } else {
        memory_ = kept.get();
    }
    memory_->inUse = true;
    memory_->bodies.pythonRan(); // since the last pass
    memory_->bodies.settleSoon();
}

// What the pass let go of is released here at the latest, where Python code runs anyway
// once the pass returns: a pass in which no Python code ran (no handler, no body visited
// the long way) would otherwise keep the bodies it dropped until a later pass ran some.
// The memory stays in use meanwhile, so that a pass run by a finalizer keeps its own.
MovementPass::~MovementPass() {
    pythonRan();
    memory_->inUse = false;
}

void MovementPass::writePosition(Vector2* vector, double x, double y) {
    // The same bits: nothing to tell anyone.
    if (sameBits(vector->x, x) && sameBits(vector->y, y)) return;
    vector->assign(x, y);
    std::vector<uint32_t>& hints = memory_->moverBodies;
    if (place != MoverComponents::nowhere && place >= hints.size())
        hints.resize(place + 1, UINT32_MAX);
    uint32_t none = UINT32_MAX;
    memory_->bodies.vectorMoved(py::asObject(vector),
                                place != MoverComponents::nowhere ? hints[place] : none);
}

void MovementPass::write(Vector2* vector, double x, double y) {
    if (sameBits(vector->x, x) && sameBits(vector->y, y)) return;
    vector->assign(x, y);
    uint32_t none = UINT32_MAX;
    memory_->bodies.vectorMoved(py::asObject(vector), none);
}

const collision::WallGrid& MovementPass::walls(Level* level) {
    const levelGrid::Cells& cells = level->native.cells;
    // The same array (its tag is new whenever it is replaced or handed out to be written)
    // of the same size: the view of it holds.
    if (wallsTag_ == cells.tag() && walls_.width == level->width && walls_.height == level->height)
        return walls_;
    walls_ = {cells.size() ? cells.data() : nullptr, level->width, level->height, nullptr};
    wallsTag_ = cells.tag();
    MovementMemory& m = *memory_;
    if (m.wallMapTag != cells.tag() || m.wallMapWidth != walls_.width ||
        m.wallMapHeight != walls_.height) {
        m.wallMapMade = m.wallMap.build(walls_.cells, walls_.width, walls_.height);
        m.wallMapTag = cells.tag();
        m.wallMapWidth = walls_.width;
        m.wallMapHeight = walls_.height;
    }
    if (m.wallMapMade) walls_.map = &m.wallMap;
    return walls_;
}

bool updateMembers(PyObject* self, PyObject* members, PyObject* timeStep) {
    auto* system = py::cast<MovementSystem>(self);
    MovementPass pass(system);
    // Over a copy: entities that join during the pass wait for the next one.
    py::Ref held = py::Ref::borrow(members);
    py::Ref copy(PySequence_List(members));
    if (!copy) return false;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(copy.get()); ++i) {
        pass.place = size_t(i);
        if (!updateEntity(system, PyList_GET_ITEM(copy.get(), i), timeStep, pass)) return false;
    }
    return true;
}

bool updateEntity(MovementSystem* self, PyObject* entity, PyObject* timeStep) {
    MovementPass pass(self);
    return updateEntity(self, entity, timeStep, pass);
}
