// The movement step: an entity's impulse decays by its friction, the entity moves by its
// velocity plus impulse over the time step, and a collision body is kept out of the other
// bodies and out of the level's walls on the way, each contact fired as a CollisionEvent
// at once.
//
// Components and vectors are read and written as the engine's structs, never through
// Python-level methods. Entities that are exactly Entity are read directly; any other
// object answers getComponent by name. Bodies are found through a BodyIndex kept for the
// whole pass, and from pass to pass, caught up after Python code has run.
#pragma once

#include "collision.hpp"
#include "resources/level.hpp"

#include <memory>
#include <vector>

// The working state of one pass over the members (one update, or one _updateEntity
// called by itself).
class MovementPass {
  public:
    // Works with the system's memory unless another pass is using it.
    explicit MovementPass(MovementSystem* system);
    ~MovementPass();
    MovementPass(const MovementPass&) = delete;
    MovementPass& operator=(const MovementPass&) = delete;

    BodyIndex& bodies() { return memory_->bodies; }
    MoverComponents& movers() { return memory_->movers; }
    std::vector<BodyIndex::Found>& candidates() { return memory_->candidates; }
    size_t place = MoverComponents::nowhere; // of the current mover in the pass's list

    // The walls of `level` as its cells are now: read again only when the cells' tag or
    // the level's size differ from those of the last view (whichever level it was: tags
    // are never reused).
    const collision::WallGrid& walls(Level* level);
    uint64_t wallsTag() const { return wallsTag_; }

    // Python code is about to run, or may have run: the snapshot must be caught up before
    // it is read again, and what it let go of is released now, as the finalizers of those
    // objects may run Python code too.
    void pythonRan() {
        memory_->bodies.pythonRan();
        memory_->bodies.releaseLetGo();
    }
    // Writes the vector in place, and tells the snapshot and the change log; the current
    // mover's position vector, or another.
    void writePosition(Vector2* vector, double x, double y);
    void write(Vector2* vector, double x, double y);

  private:
    py::Ref system_; // keeps the memory alive whatever a handler does
    MovementMemory* memory_;
    std::unique_ptr<MovementMemory> own_;
    uint64_t wallsTag_ = 0; // the tag of the cells that `walls_` shows (no cells have tag 0)
    collision::WallGrid walls_;
};

// One entity's step within a pass: an error in the impulse decay, the move or a plain
// move is returned (false, set); the collision step prints its own errors.
bool updateEntity(MovementSystem* self, PyObject* entity, PyObject* timeStep, MovementPass& pass);
