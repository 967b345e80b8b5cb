"""Two copies of one scene, built from the same recipe and changed by the same Python code:
one moved and queried by the engine, the other by the plain walk written in Python
(plain_walk.py). What each saw (its contacts in order, what was printed as unraisable, the
answers of its queries, and where every body stands, to the bit) must be the same.

The copies run one after the other: the engine's subscriber table serves every engine, so
each copy's handler is subscribed only while that copy runs."""
import contextlib
import io
import sys

from quorvelin import (CollisionComponent, CollisionEvent, Engine, Entity, Level, MovementSystem,
                       PositionComponent, Vector2, VelocityComponent)

from . import plain_walk


def open_level(width, height, solid=()):
    with contextlib.redirect_stdout(io.StringIO()):
        made = Level(None)
    made._loadMetadata("twin", '{"width": %d, "height": %d}' % (width, height))
    for x, y in solid:
        made.setBlock(1, x, y)
    return made


# The walls all round a level of 14 x 14 cells.
BORDER = [(x, y) for x in range(14) for y in range(14) if x in (0, 13) or y in (0, 13)]


class Twin:
    """One copy: an engine, a level, a movement system and the bodies a recipe makes."""

    def __init__(self, by_walk, width=16, height=16, solid=(), walls=True):
        self.by_walk = by_walk
        self.engine = Engine()
        self.solid = list(solid)
        self.level = open_level(width, height, solid) if walls else None
        self.movement = MovementSystem(self.level)
        self.engine.ecs.addSystem(self.movement)
        self.bodies = self.movement.collisionBodySystem
        self.walk = plain_walk.Walk(self.unraisable)
        self.log = []
        self.made = []
        self.number = {}
        self.reactions = []  # what a contact runs: reaction(twin, event)
        self.ray_start = None  # the start vector of the query that runs now

    def body(self, x, y, radius=0.5, velocity=None, trigger=False, has=(), ignore=(),
             cls=Entity, add=True):
        components = [PositionComponent(Vector2(x, y)),
                      CollisionComponent(radius, trigger, list(has), list(ignore))]
        if velocity is not None:
            components.append(VelocityComponent(Vector2(*velocity)))
        entity = cls(-1, *components)
        self.number[id(entity)] = len(self.made)
        self.made.append(entity)
        if add:
            self.engine.ecs.addEntity(entity)
        return entity

    def resize(self, width, height):
        """The level made again at that size (its cells replaced), with the same walls."""
        self.level._loadMetadata("resized", '{"width": %d, "height": %d}' % (width, height))
        for x, y in self.solid:
            self.level.setBlock(1, x, y)

    def name(self, entity):
        return None if entity is None else self.number.get(id(entity), -1)

    def unraisable(self, error, context):
        self.log.append(("unraisable", context, type(error).__name__, str(error)))

    def hook(self, unraisable):
        self.unraisable(unraisable.exc_value, unraisable.object)

    def on_contact(self, event):
        if id(event.entity1) not in self.number:
            return
        self.log.append(("contact", self.name(event.entity1), self.name(event.entity2)))
        for reaction in self.reactions:
            reaction(self, event)

    def step(self, time_step=1 / 30):
        try:
            if self.by_walk:
                self.walk.update(self.movement, time_step)
            else:
                self.movement.update(time_step)
        except Exception as error:  # noqa: BLE001 - an error of _updateEntity ends the pass
            self.log.append(("step failed", type(error).__name__, str(error)))

    def trace(self, x, y, dx, dy, max_dist):
        pos, direction = Vector2(x, y), Vector2(dx, dy)
        outer, self.ray_start = self.ray_start, pos
        try:
            if self.by_walk:
                found = plain_walk.trace(self.bodies, pos, direction, max_dist)
            else:
                found = self.bodies.traceEntities(pos, direction, max_dist)
        except Exception as error:  # noqa: BLE001 - a body without its parts
            self.log.append(("trace failed", type(error).__name__, str(error)))
        else:
            self.log.append(("trace", [(self.name(e), d) for e, d in found]))
        finally:
            self.ray_start = outer

    def where(self):
        out = []
        for entity in self.made:
            place = entity.getComponent(PositionComponent)
            pos = place.pos if place is not None else None
            out.append(None if not isinstance(pos, Vector2) else (pos.x, pos.y))
        return out

    @contextlib.contextmanager
    def running(self):
        """This copy's handler subscribed, and the engine's unraisable errors recorded."""
        hook, sys.unraisablehook = sys.unraisablehook, self.hook
        self.engine.subscribeEvent(CollisionEvent, self.on_contact)
        try:
            yield self
        finally:
            self.engine.unsubscribeEvent(CollisionEvent, self.on_contact)
            sys.unraisablehook = hook


def run(recipe, play, **level):
    """Both copies of `recipe(twin)`, each played by `play(twin)`: what each saw, the engine's
    copy first."""
    seen = []
    for by_walk in (False, True):
        twin = Twin(by_walk, **level)
        recipe(twin)
        with twin.running():
            play(twin)
        seen.append((twin.log, twin.where()))
    return seen
