"""The movement pass and the ray query as the plain algorithm runs them, written in Python:
every body of the live list in order, each read afresh through getComponent at the moment
the algorithm reads it, no grid and no snapshot. The arithmetic is the engine's, in the
same order (Python floats are the same doubles), so the engine's contacts, their order and
its positions must equal these to the bit, whatever Python code runs in the middle.

The wall probes cast through RaycastingRenderer.castRay over the same level (the grid walk
of the renderer), which gives where the probe meets a wall."""
import math

from quorvelin import (CollisionBodySystem, CollisionComponent, CollisionEvent, Level,
                       PositionComponent, RaycastingRenderer, Texture, Vector2,
                       VelocityComponent)

from vectors import normalized

from .conftest import ray_end, ray_meets

DIAGONAL = 0.707107
PROBES = [(0.0, -1.0), (1.0, 0.0), (0.0, 1.0), (-1.0, 0.0), (DIAGONAL, DIAGONAL),
          (-DIAGONAL, -DIAGONAL), (-DIAGONAL, DIAGONAL), (DIAGONAL, -DIAGONAL)]
STEP_CONTEXT = "quorvelin.MovementSystem._moveWithCollisionDetection"
PAIR_CONTEXT = "quorvelin._collisionDist"


def component(entity, kind):
    found = entity.getComponent(kind)
    if found is not None and not isinstance(found, kind):
        raise TypeError("Cannot convert %s to quorvelin.%s" % (type(found).__qualname__,
                                                                 kind.__name__))
    return found


def no_attribute(value, name):
    return AttributeError("'%s' object has no attribute '%s'" % (type(value).__name__, name))


class Walk:
    """The plain pass of a MovementSystem. `unraisable(error, context)` receives what the
    engine prints as unraisable."""

    def __init__(self, unraisable):
        self.unraisable = unraisable
        self.renderers = {}

    def update(self, movement, time_step):
        for entity in list(movement._entities):
            self.update_entity(movement, entity, time_step)

    def update_entity(self, movement, entity, time_step):
        position = component(entity, PositionComponent)
        velocity = component(entity, VelocityComponent)
        collider = component(entity, CollisionComponent)
        if not isinstance(velocity, VelocityComponent):
            raise no_attribute(velocity, "impulse")
        self.decay(velocity, time_step)
        speed, impulse = velocity.velocity, velocity.impulse
        if not isinstance(speed, Vector2):
            raise no_attribute(speed, "x")
        if not isinstance(impulse, Vector2):
            raise no_attribute(impulse, "x")
        move = ((speed.x + impulse.x) * time_step, (speed.y + impulse.y) * time_step)
        if isinstance(collider, CollisionComponent):
            try:
                self.step(movement, entity, position, collider, move)
            except Exception as error:  # noqa: BLE001 - printed as the engine prints it
                self.unraisable(error, STEP_CONTEXT)
            return
        if position is None:
            raise no_attribute(position, "pos")
        at = position.pos
        if not isinstance(at, Vector2):
            raise no_attribute(at, "add")
        at.x, at.y = at.x + move[0], at.y + move[1]

    @staticmethod
    def decay(velocity, time_step):
        impulse = velocity.impulse
        if not isinstance(impulse, Vector2):
            raise no_attribute(impulse, "length")
        length = math.sqrt(impulse.x * impulse.x + impulse.y * impulse.y)
        if length > 0.0001:
            x, y = impulse.x, impulse.y
            norm = math.sqrt(x * x + y * y)
            if norm != 0.0:
                x, y = x / norm, y / norm
            factor = abs(velocity.friction) * time_step
            x, y = x * factor, y * factor
            if not math.sqrt(x * x + y * y) > length:
                velocity.impulse = Vector2(impulse.x - x, impulse.y - y)
                return
        impulse.x, impulse.y = 0.0, 0.0

    def step(self, movement, entity, position, collider, move):
        if position is None:
            raise no_attribute(None, "_pos")
        old = position.pos
        if not isinstance(old, Vector2):
            raise no_attribute(old, "x")
        state = {"move": move, "next": (old.x + move[0], old.y + move[1])}
        self.body_pass(movement, entity, collider, old, state)
        self.wall_pass(movement, entity, collider, old, state)
        old.x, old.y = state["next"]

    def fire(self, movement, entity, other):
        engine = movement._engine
        fire_event = getattr(engine, "fireEvent")
        fire_event(CollisionEvent(entity, other))

    def body_pass(self, movement, entity, collider, old, state):
        bodies_system = movement._cbs
        if not isinstance(bodies_system, CollisionBodySystem):
            return
        bodies = bodies_system._entities
        if not isinstance(bodies, list):
            raise TypeError("object of type '%s' has no len()" % type(bodies).__name__)
        i = 0
        while i < len(bodies):
            other = bodies[i]
            i += 1
            body = component(other, CollisionComponent)
            if body is collider:
                continue
            if self.ignores(collider.ignoreFlags, body):
                continue
            place = component(other, PositionComponent)
            if place is None:
                raise no_attribute(None, "_pos")
            if self.touches(collider, old, place.pos, body, state):
                self.fire(movement, entity, other)

    @staticmethod
    def ignores(ignore_flags, body):
        for flag in ignore_flags:
            if not isinstance(body, CollisionComponent):
                raise no_attribute(body, "hasFlags")
            if flag in body.hasFlags:
                return True
        return False

    def touches(self, collider, old, vector, body, state):
        if not isinstance(vector, Vector2):
            self.unraisable(TypeError("unsupported operand type(s) for -: '%s' and "
                                      "'quorvelin.Vector2'" % type(vector).__name__),
                            PAIR_CONTEXT)
            return False
        if not isinstance(body, CollisionComponent):
            self.unraisable(no_attribute(body, "_radius"), PAIR_CONTEXT)
            return False
        (nx, ny), (mx, my) = state["next"], state["move"]
        dx, dy = vector.x - nx, vector.y - ny
        overlap = math.sqrt(dx * dx + dy * dy) - (body.radius + collider.radius)
        if not overlap < 0.0:
            return False
        if not body.isOnlyTrigger:
            dx, dy = normalized(dx, dy)
            mx, my = mx + dx * overlap, my + dy * overlap
            state["move"] = (mx, my)
            state["next"] = (old.x + mx, old.y + my)
        return True

    def cast(self, level, origin, direction):
        renderer = self.renderers.get(id(level))
        if renderer is None or renderer.level is not level:
            renderer = self.renderers[id(level)] = RaycastingRenderer(Texture(4, 4), level)
        return renderer.castRay(Vector2(*origin), Vector2(*direction))

    def wall_pass(self, movement, entity, collider, old, state):
        origin = (old.x, old.y)
        for dx, dy in PROBES:
            level = movement._level
            if not isinstance(level, Level):
                return
            radius = collider.radius
            hit = self.cast(level, origin, (dx, dy))
            if hit is None:
                continue
            distance = math.sqrt((hit.x - origin[0]) ** 2 + (hit.y - origin[1]) ** 2)
            if not distance < radius:
                continue
            push = (-(dx if dx != 0.0 else 1e-14), -(dy if dy != 0.0 else 1e-14))
            ox, oy = hit.x - old.x, hit.y - old.y
            overlap = radius - math.sqrt(ox * ox + oy * oy)
            nx, ny = state["next"]
            state["next"] = (nx + push[0] * overlap, ny + push[1] * overlap)
            self.fire(movement, entity, None)


def trace(bodies_system, pos, direction, max_dist):
    """traceEntities walked over every body: (entity, distance) pairs, nearest first, in list
    order at the same distance. The direction vector is normalised in place, as the query
    does; the ray's end is fixed then, and its start is read at each body, after that body's
    components, whose lookups may have run code that moved it."""
    given = (direction.x, direction.y)
    direction.x, direction.y = normalized(*given)
    bodies = bodies_system._entities
    if not isinstance(bodies, list):
        raise TypeError("'%s' object is not iterable" % type(bodies).__name__)
    end, max_dist = ray_end((pos.x, pos.y), given, max_dist)
    found = []
    for entity in bodies:
        place = component(entity, PositionComponent)
        body = component(entity, CollisionComponent)
        if place is None:
            raise no_attribute(None, "pos")
        if body is None:
            raise no_attribute(None, "_radius")
        if not isinstance(place.pos, Vector2):
            raise no_attribute(place.pos, "x")
        circle = (place.pos.x, place.pos.y, body.radius)
        dist = ray_meets(circle, (pos.x, pos.y), end, max_dist)
        if dist is not None:
            found.append((entity, dist))
    return sorted(found, key=lambda pair: pair[1])
