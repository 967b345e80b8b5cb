// CollisionEvent, CollisionBodySystem and MovementSystem. The movement step itself is in
// collision/step.cpp, the ray queries in collision/trace.cpp; here are the classes: their
// construction, the body system kept in the movement system's Ecs, and the checks of a
// ray query's arguments.
#include "collision.hpp"

#include "core/collision.hpp"
#include "core/vectorLength.hpp"
#include "engine.hpp"
#include "geometryMath.hpp"
#include "py/args.hpp"
#include "py/call.hpp"
#include "py/cast.hpp"
#include "py/errors.hpp"
#include "py/methods.hpp"
#include "resources/level.hpp"
#include "resources/motionComponents.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

using raycast::Vec2;

py::Name nRemoveSystem("removeSystem");
py::Name nAddSystem("addSystem");
py::Name nSetEngine("_setEngine");

// What AbstractSystem.__init__(self, first, second) stores (its class cannot be changed,
// so the engine's own constructor is the one that would run).
bool initSystem(PyObject* self, PyTypeObject* first, PyTypeObject* second) {
    // Packs the two component types a member must have; if this fails, the member list is never
    // made and false returns with the tuple's error still set.
    py::Ref types(PyTuple_Pack(2, py::asObject(first), py::asObject(second)));
    // Made only when the tuple exists, so a single check below covers both allocations.
    py::Ref members(types ? PyList_New(0) : nullptr);
    if (!members) return false;
    auto* system = py::cast<AbstractSystem>(self);
    py::assign(system->interestedComponentTypes, types.get());
    // The system starts with an empty list of members; the types tuple stored just above is what
    // an Ecs matches entities against.
    system->entities.assign(self, members.get());
    return true;
}

} // namespace

// --- CollisionEvent -------------------------------------------------------------------------

static const py::Member collisionEventMembers[] = {
    py::member<&CollisionEvent::entity1>("_entity1").readonly("entity1").typed<&Entity::type>(),
    py::member<&CollisionEvent::entity2>("_entity2").readonly("entity2").typed<&Entity::type>(),
};

py::ClassDef& collisionEventClass() {
    // The registration goes through the shared event helper, whose members show entity1 and
    // entity2 as read-only attributes typed as Entity.
    return eventRecord<CollisionEvent>("CollisionEvent", collisionEventMembers, 0xe823e08);
}

// --- CollisionBodySystem --------------------------------------------------------------------

static bool CollisionBodySystem_intersect(const Vec2& center, float radius, const Vec2& p1,
                                          const Vec2& p2, Vec2& hit) {
    // Forwards to the core arithmetic unchanged; the table below exposes it as
    // getClosestLineCircleIntersections.
    return collision::closestLineCircleIntersection(center, radius, p1, p2, hit);
}

const CollisionBodySystemOps CollisionBodySystem::table = {CollisionBodySystem_intersect};

static int CollisionBodySystem_init(PyObject* self, py::Arguments<0>&) {
    // A body is any entity holding both a PositionComponent and a CollisionComponent; -1 tells
    // Python that construction failed with the error already set.
    return initSystem(self, PositionComponent::type, CollisionComponent::type) ? 0 : -1;
}

static PyObject* CollisionBodySystem_update(PyObject*, PyObject*) {
    // Returns None at once; the MovementSystem's pass is what reads and moves these bodies.
    Py_RETURN_NONE;
}

static PyObject* CollisionBodySystem_traceEntities(PyObject* self, py::Arguments<3>& a) {
    // Both vectors are checked before maxDist is converted, so a bad pos reports its own error
    // first.
    if (!py::checkArgument(a[0], Vector2::type, "pos", true) ||
        !py::checkArgument(a[1], Vector2::type, "dir", true))
        return nullptr;
    double distance;
    if (!py::toDouble(a[2], distance)) return nullptr;
    // Narrowed to float once, so the ray's end computed below and the limit passed to traceBodies
    // use the same value.
    float maxDist = collision::toSingle(distance);
    py::Ref pos = py::Ref::borrow(a[0]), dir = py::Ref::borrow(a[1]);
    Vector2* direction = py::instanceOf<Vector2>(dir.get());
    // A dir that is not a Vector2 fails with the same missing attribute a call to dir.normalize()
    // would report.
    if (!direction) return py::noAttribute(dir.get(), "normalize");
    double x = direction->x, y = direction->y;
    // The caller's dir is changed in place, for example (3, 4) is written back as (0.6, 0.8); when
    // normalize returns false the vector is left as it was.
    if (vectorLength::normalize(x, y)) direction->assign(x, y); // as Vector2.normalize does
    Vector2* from = py::instanceOf<Vector2>(pos.get());
    // Checked after dir is normalized, so a bad pos fails only after dir has already been changed.
    if (!from) return py::noAttribute(pos.get(), "x");
    double reachX = direction->x * double(maxDist), reachY = direction->y * double(maxDist);
    // The ray's far end is pos + dir * maxDist: pos (1, 2), dir (0.6, 0.8) and maxDist 5 give end
    // (4, 6).
    Vec2 end{from->x + reachX, from->y + reachY};

    auto* system = py::cast<CollisionBodySystem>(self);
    py::Ref members = py::Ref::borrow(system->entities);
    // traceBodies reads the members as a list, so any other object in entities is turned down here
    // with a TypeError.
    if (!PyList_Check(members.get()))
        return PyErr_Format(PyExc_TypeError, "'%.200s' object is not iterable",
                            Py_TYPE(members.get())->tp_name);
    return traceBodies(system, members.get(), from, end, maxDist);
}

static const PyMethodDef collisionBodySystemMethods[] = {
    py::oneArg<"update", CollisionBodySystem_update, "timeStep">(
        py::doc<"Does nothing: the bodies are moved by the MovementSystem.",
                "@param(timeStep, float)">),
    py::withKeywords<"traceEntities", CollisionBodySystem_traceEntities, "pos", "dir", "maxDist">(
        py::doc<"Casts a ray from <code>pos</code> in the direction <code>dir</code>.",
                "returns a list with all entities that are hit by that ray, ordered by",
                "distance. The result list contains tuples with (Entity, dist).",
                "Note that level walls are not considered by this method. This means that",
                "you also have to check raycaster.castRay(pos, dir) in order to be sure",
                "that the entities returned by this method are visible. Alternatively,",
                "the distance resulting from raycaster.castRay can be passed to the",
                "maxDist parameter in order to only return visible objects.",
                "@param(pos, Vector2)", "@param(dir, Vector2)", "@param(maxDist, float)",
                "@returns(list)">),
};

// The ray queries' snapshot holds its bodies.
static int CollisionBodySystem_visitSnapshot(PyObject* self, visitproc visit, void* arg) {
    // Lets the cyclic collector see the entities and components held by the ray queries' snapshot.
    return py::cast<CollisionBodySystem>(self)->native.bodies.visit(visit, arg);
}

static void CollisionBodySystem_dropSnapshot(PyObject* self) {
    auto* system = py::cast<CollisionBodySystem>(self);
    // While a query is reading the snapshot it is left intact; otherwise its references are
    // dropped, which breaks cycles through them.
    if (!system->native.tracing) system->native.bodies.clear();
}

py::ClassDef& collisionBodySystemClass() {
    return py::define<CollisionBodySystem>(
        "CollisionBodySystem",
        {.doc = py::classDoc<
             "This system is a helper for the MovementSystem. It references entities with",
             "PositionComponent and CollisionComponent for collision check inside the",
             "movement system.">,
         .init = py::init<CollisionBodySystem_init>,
         .methods = collisionBodySystemMethods,
         .checksum = 0x58db84f,
         .visitNative = CollisionBodySystem_visitSnapshot,
         .clearNative = CollisionBodySystem_dropSnapshot});
}

// --- MovementSystem -------------------------------------------------------------------------

const MovementSystemOps MovementSystem::table = {moveWithCollisionDetection};

static int MovementSystem_init(PyObject* self, py::Arguments<1>& a) {
    // The level is checked before anything is stored; the movement system's members are entities
    // that hold a PositionComponent and a VelocityComponent.
    if (!py::checkArgument(a[0], Level::type, "level", true) ||
        !initSystem(self, PositionComponent::type, VelocityComponent::type))
        return -1;
    MovementSystem* system = py::cast<MovementSystem>(self);
    py::assign(system->level, a[0]);
    // The body system is made by calling its type with no arguments, which runs
    // CollisionBodySystem_init; if that fails, init fails too.
    py::Ref bodies(PyObject_CallNoArgs(py::asObject(CollisionBodySystem::type)));
    if (!bodies) return -1;
    py::assign(system->cbs, bodies.get());
    // The wall probes start as collision::PROBES and are exposed to Python as
    // _normalVectorComponents.
    std::copy(std::begin(collision::PROBES), std::end(collision::PROBES),
              system->normalVectorComponents);
    return 0;
}

// The body system follows the movement system from Ecs to Ecs: out of the old one, into
// the new one right after it (Ecs.addSystem calls this every time).
static PyObject* MovementSystem_setEcs(PyObject* self, PyObject* ecs) {
    if (!py::checkArgument(ecs, Ecs::type, "ecs", true)) return nullptr;
    MovementSystem* system = py::cast<MovementSystem>(self);
    // The old Ecs and the body system are held before the field is replaced, because assigning ecs
    // below would release the old reference.
    py::Ref former = py::Ref::borrow(system->ecs), bodies = py::Ref::borrow(system->cbs);
    // Nothing is removed when no Ecs was set yet or there is no body system; a failing
    // removeSystem returns before ecs changes.
    if (former.get() != Py_None && bodies.get() != Py_None &&
        !py::callMethod(former.get(), nRemoveSystem, bodies.get()))
        return nullptr;
    py::assign(system->ecs, ecs);
    py::Ref current = py::Ref::borrow(system->ecs);
    // Read again, since removeSystem ran Python code in between.
    bodies = py::Ref::borrow(system->cbs);
    // Added only after ecs holds the new value, so an addSystem that fails leaves the system
    // attached to the new Ecs without its bodies.
    if (current.get() != Py_None && bodies.get() != Py_None &&
        !py::callMethod(current.get(), nAddSystem, bodies.get()))
        return nullptr;
    Py_RETURN_NONE;
}

static PyObject* MovementSystem_setEngine(PyObject* self, PyObject* engine) {
    if (!py::checkArgument(engine, Engine::type, "engine", true)) return nullptr;
    MovementSystem* system = py::cast<MovementSystem>(self);
    // The engine is stored first, so it stays set even when passing it on to the body system
    // fails.
    py::assign(system->engine, engine);
    py::Ref bodies = py::Ref::borrow(system->cbs);
    if (bodies.get() != Py_None && !py::callMethod(bodies.get(), nSetEngine, engine))
        return nullptr;
    Py_RETURN_NONE;
}

static PyObject* MovementSystem_updateEntity(PyObject* self, py::Arguments<2>& a) {
    // The boolean result becomes None on success or null with the error already set.
    return py::noneOrFailed(updateEntity(py::cast<MovementSystem>(self), a[0], a[1]));
}

static const PyMethodDef movementSystemMethods[] = {
    py::oneArg<"_setEcs", MovementSystem_setEcs, "ecs">(py::doc<"@param(ecs, Ecs)">),
    py::oneArg<"_setEngine", MovementSystem_setEngine, "engine">(py::doc<"@param(engine, Engine)">),
    py::withKeywords<"_updateEntity", MovementSystem_updateEntity, "entity", "timeStep">(
        py::doc<"@param(entity, Entity)", "@param(timeStep, float)">),
};

// The level is exposed under _level; the body system can be read as collisionBodySystem but not
// set from Python.
static const py::Member movementSystemMembers[] = {
    py::member<&MovementSystem::level>("_level").exposed().typed<&Level::type>(),
    py::member<&MovementSystem::cbs>("_cbs")
        .readonly("collisionBodySystem")
        .exposed()
        .typed<&CollisionBodySystem::type>(),
    py::doubleArray<&MovementSystem::normalVectorComponents>("_normalVectorComponents"),
};

// The snapshot that one pass leaves for the next holds the bodies it read, and the body
// system. A pass at work holds the system, so the collector never clears one in use.
static int MovementSystem_visitMemory(PyObject* self, visitproc visit, void* arg) {
    const auto& memory = py::cast<MovementSystem>(self)->native.memory;
    // Before the first pass there is no memory and so nothing to visit.
    return memory ? memory->bodies.visit(visit, arg) : 0;
}

static void MovementSystem_dropMemory(PyObject* self) {
    const auto& memory = py::cast<MovementSystem>(self)->native.memory;
    // A snapshot that a pass is still using keeps its references; otherwise they are dropped to
    // break cycles.
    if (memory && !memory->inUse) memory->bodies.clear();
}

py::ClassDef& movementSystemClass() {
    // Registers updateMembers as the update pass for instances whose type is exactly
    // MovementSystem, before the class itself is defined.
    setUpdatePass(&MovementSystem::type, updateMembers);
    return py::define<MovementSystem>(
        "MovementSystem",
        {.doc = py::classDoc<
             "Moves every entity that has a PositionComponent and a VelocityComponent.",
             "When the entity also has a CollisionComponent, the other collision bodies",
             "and the walls of the level are taken into account while moving.">,
         .members = movementSystemMembers,
         .init = py::init<MovementSystem_init, "level">,
         .methods = movementSystemMethods,
         .checksum = 0x43337b0,
         .visitNative = MovementSystem_visitMemory,
         .clearNative = MovementSystem_dropMemory});
}
