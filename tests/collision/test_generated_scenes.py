"""Generated scenes against the plain walk (twins.py): crowds of bodies, piled and of large
radii among small ones, some of them of a game's own entity classes (one answers
getComponent by Python code that changes the scene), some with flags compared by Python
code (that moves bodies or raises), some with component keys whose metaclass compares by
Python code, with a subscriber key that hashes as CollisionEvent does; handlers that change
bodies, components, flag lists, the body list, held dicts and lists, and the level's size.
The engine's copy and the plain walk's copy run the same script from the same random
numbers: contacts, their order, what was printed, the queries' answers and every position
must be the same, to the bit.

Collections and finalizers change the scene at moments that differ from one copy to the
other, so the scenes with them run the engine's copy alone, in a child process, in the
verifying mode, which holds every pass and query against the live bodies."""
import math
import os
import random

import pytest

from quorvelin import (CollisionComponent, CollisionEvent, Engine, Entity, PositionComponent,
                       Vector2, VelocityComponent)

from . import twins


class Scene:
    """The script of one copy: the bodies a seed makes and the changes its handlers and its
    Python-compared objects make, drawn from one random sequence. `current` is the scene that
    runs now, which the objects that both copies share act on."""

    current = None

    def __init__(self, twin, seed):
        self.twin = twin
        self.seed = seed
        self.rng = random.Random(seed)
        self.held = []  # containers kept and changed later: dicts, flag lists
        self.kept = twin.bodies.entities if seed % 2 else None
        self.shared_flags = ["team"]
        self.nested = False
        build = random.Random(seed + 500)
        for i in range(56):
            self.new_body(build, moving=i < 40)
        twin.reactions.append(lambda twin, event: self.on_contact())

    # --- bodies -------------------------------------------------------------------------

    def new_body(self, rng, moving=True):
        kind = rng.randrange(10)
        cls = {0: Own, 1: Watching}.get(kind, Entity) if rng.random() < 0.3 else Entity
        radius = rng.choice([0.25, 0.25, 0.4, 0.15, 0.3]) if kind != 9 else rng.choice([2.0, 3.5])
        if kind == 8 and self.twin.made:  # piled on another body
            place = self.twin.made[rng.randrange(len(self.twin.made))].getComponent(
                PositionComponent)
            x, y = (place.pos.x, place.pos.y) if place is not None and place.pos is not None \
                else (5.0, 5.0)
        else:
            x, y = rng.uniform(1.5, 12.5), rng.uniform(1.5, 12.5)
        has, ignore = [], []
        flags = rng.randrange(9)
        if flags == 0:
            has = self.shared_flags
        elif flags == 1:
            ignore = ["team"]
        elif flags == 2:
            has, ignore = ["b", 3, 2.5, None, True], ["c", 3]
        elif flags == 3:
            has = ["team", Fussy()]
        elif flags == 4 and rng.random() < 0.2:
            has = [Raising()]
        components = [PositionComponent(Vector2(x, y)),
                      CollisionComponent(radius, rng.random() < 0.1, has, ignore)]
        if rng.random() < 0.1:
            components.insert(0, Tag())  # a key whose lookups compare by Python code
        if moving:
            components.append(VelocityComponent(Vector2(rng.uniform(-3, 3), rng.uniform(-3, 3))))
        entity = cls(-1, *components)
        if has is self.shared_flags:
            entity.getComponent(CollisionComponent).hasFlags = self.shared_flags
        twin = self.twin
        twin.number[id(entity)] = len(twin.made)
        twin.made.append(entity)
        twin.engine.ecs.addEntity(entity)
        return entity

    def members(self):
        return self.kept if self.kept is not None else self.twin.bodies._entities

    def pick(self):
        return self.twin.made[self.rng.randrange(len(self.twin.made))]

    # --- what Python code does in the middle of a step ------------------------------------

    def nudge(self):
        """A change made by Python code that the step or the query does not call directly:
        a comparison, a lookup, getComponent by name."""
        target = self.pick()
        how = self.rng.randrange(6)
        self.twin.log.append(("nudge", self.twin.name(target), how))
        place = target.getComponent(PositionComponent)
        if how == 0 and place is not None and isinstance(place.pos, Vector2):
            place.pos.x += self.rng.choice([0.05, -0.3, 0.6])
        elif how == 1 and self.members():
            self.members().reverse()
        elif how == 2 and self.held:
            held = self.held[self.rng.randrange(len(self.held))]
            if isinstance(held, dict):
                held[PositionComponent] = PositionComponent(
                    Vector2(self.rng.uniform(1, 13), self.rng.uniform(1, 13)))
            else:
                held.append(self.rng.choice(["team", "c"]))
        elif how == 3:
            self.twin.resize(14 + self.rng.randrange(3), 14 + self.rng.randrange(3))
        elif how == 4 and self.twin.ray_start is not None:  # a query's start, while it runs
            self.twin.ray_start.x += self.rng.choice([0.4, -0.7, 3.0])

    def on_contact(self):
        if self.rng.random() < 0.5:
            return
        change = self.rng.choice(CHANGES)
        target = self.pick()
        self.twin.log.append((change.__name__, self.twin.name(target)))
        change(self, target)
        if self.rng.random() < 0.15:
            self.trace()

    def trace(self):
        angle = self.rng.uniform(0, 2 * math.pi)
        self.twin.trace(self.rng.uniform(0, 14), self.rng.uniform(0, 14), math.cos(angle),
                        math.sin(angle), self.rng.choice([3.0, 20.0]))

    def play(self, frames=16):
        Scene.current = self
        try:
            for _ in range(frames):
                self.twin.step(1 / 30)
                self.trace()
        finally:
            Scene.current = None


class Own(Entity):
    """A game's own entity class: visited the long way."""


class Watching(Entity):
    """A game's own entity class whose getComponent changes the scene now and then."""

    def getComponent(self, componentType):
        scene = Scene.current
        if scene is not None and scene.rng.random() < 0.03:
            scene.nudge()
        return Entity.getComponent(self, componentType)


class Fussy:
    """A flag compared by Python code, which changes the scene now and then."""

    def __eq__(self, other):
        scene = Scene.current
        if scene is not None and scene.rng.random() < 0.2:
            scene.nudge()
        return other is self

    __hash__ = object.__hash__


class Raising:
    """A flag whose comparison fails: the mover's step ends with the error."""

    def __eq__(self, other):
        raise ValueError("no comparison")

    __hash__ = object.__hash__


class KeyMeta(type):
    """Component keys that hash as PositionComponent and compare by Python code."""

    def __eq__(cls, other):
        scene = Scene.current
        if scene is not None and scene.rng.random() < 0.05:
            scene.nudge()
        return cls is other

    def __hash__(cls):
        return hash(PositionComponent)


class Tag(metaclass=KeyMeta):
    pass


class Lookalike:
    """Subscribed under a key that hashes as CollisionEvent, ahead of it in the table."""

    def __hash__(self):
        return hash(CollisionEvent)

    def __eq__(self, other):
        scene = Scene.current
        if scene is not None and scene.rng.random() < 0.1:
            scene.nudge()
        return False


# --- the handlers' changes -------------------------------------------------------------

def place_of(entity):
    return entity.getComponent(PositionComponent)


def move(scene, entity):
    place, rng = place_of(entity), scene.rng
    if place is None or not isinstance(place.pos, Vector2):
        return
    how = rng.randrange(4)
    if how == 0:
        place.pos.x = rng.uniform(1, 13)
    elif how == 1:
        place.pos.add(Vector2(rng.uniform(-0.2, 0.2), rng.uniform(-0.2, 0.2)))
    elif how == 2:
        place.pos = Vector2(rng.uniform(1, 13), rng.uniform(1, 13))
    else:
        place.y = rng.uniform(1, 13)


def reshape(scene, entity):
    collider, rng = entity.getComponent(CollisionComponent), scene.rng
    if collider is None:
        return
    how = rng.randrange(4)
    if how == 0:
        collider.radius = rng.choice([0.05, 0.3, 0.6, 2.5])
    elif how == 1:
        collider.isOnlyTrigger = not collider.isOnlyTrigger
    elif how == 2:
        entity.removeComponentType(CollisionComponent)
        entity.addComponent(CollisionComponent(rng.uniform(0.1, 0.6), False, ["team"]))
    else:
        collider.ignoreFlags = rng.choice([[], ["team"], ["c", 3], [Fussy()]])


def hold(scene, entity):
    """Containers that game code keeps: a dict through a view, the dict itself, a flag list
    itself or through the level form."""
    rng = scene.rng
    how = rng.randrange(4)
    collider = entity.getComponent(CollisionComponent)
    if how == 0:
        scene.held.append(grabbed(entity))
    elif how == 1:
        scene.held.append(entity._components)
    elif how == 2 and collider is not None:
        scene.held.append(collider.hasFlags)
    elif collider is not None:
        scene.held.append(collider.dumpToDict(scene.twin.level)["hasFlags"])


def grabbed(entity):
    class Grab:
        got = None

        def __eq__(self, other):
            Grab.got = other
            return False

        __hash__ = None

    entity.getComponents().mapping == Grab()
    return Grab.got


def change_held(scene, entity):
    if not scene.held:
        return
    held = scene.held.pop(scene.rng.randrange(len(scene.held)))
    if isinstance(held, dict):
        how = scene.rng.randrange(3)
        if how == 0 and scene.rng.random() < 0.2:
            held.pop(PositionComponent, None)
        elif how == 1:
            held[CollisionComponent] = CollisionComponent(scene.rng.uniform(0.1, 0.8))
        else:
            held[PositionComponent] = PositionComponent(Vector2(6.0, 6.0))
    elif held is not None:
        held.append(scene.rng.choice(["team", Fussy(), 4]))


def members(scene, entity):
    rng, listed = scene.rng, scene.members()
    how = rng.randrange(5)
    if how == 0:
        scene.twin.engine.ecs.removeEntity(entity)
    elif how == 1 and entity in listed:
        listed.remove(entity)
    elif how == 2:
        listed.reverse()
        # Game code tidying up: the bodies that lost their position leave the list.
        listed[:] = [body for body in listed if body.getComponent(PositionComponent) is not None]
    elif how == 3:
        scene.new_body(rng, moving=rng.random() < 0.5)
    else:
        listed.insert(rng.randrange(len(listed) + 1), scene.new_body(rng, moving=False))


def nested(scene, entity):
    """Another step of a body, or a query, from inside this step."""
    if scene.nested or entity.getComponent(VelocityComponent) is None or \
            entity.getComponent(PositionComponent) is None:
        return scene.trace()
    scene.nested = True
    try:
        if scene.twin.by_walk:
            scene.twin.walk.update_entity(scene.twin.movement, entity, 1 / 60)
        else:
            scene.twin.movement._updateEntity(entity, 1 / 60)
    finally:
        scene.nested = False


def level(scene, entity):
    scene.twin.resize(14 + scene.rng.randrange(3), 14 + scene.rng.randrange(3))


def flags(scene, entity):
    rng = scene.rng
    if rng.random() < 0.5:
        scene.shared_flags.append(rng.choice(["x", Fussy()]))
    elif scene.shared_flags[1:]:
        scene.shared_flags.pop()


CHANGES = [move, move, reshape, hold, change_held, members, nested, level, flags]

WALLS = twins.BORDER + [(5, 5), (5, 6), (9, 3), (3, 10), (10, 10)]


def run_scene(seed, lookalike):
    """Both copies of the scene of `seed`: what each saw."""
    def recipe(twin):
        if lookalike:  # ahead of CollisionEvent's entry in the table
            Engine._eventSubscribers.pop(CollisionEvent, None)
            twin.engine.subscribeEvent(twin.lookalike, lambda event: None)
        twin.scene = Scene(twin, seed)

    def play(twin):
        twin.scene.play()

    keep = Engine._eventSubscribers.copy()
    key = Lookalike()
    try:
        seen = []
        for by_walk in (False, True):
            twin = twins.Twin(by_walk, solid=WALLS)
            twin.lookalike = key
            recipe(twin)
            with twin.running():
                play(twin)
            seen.append((twin.log, twin.where()))
            Engine._eventSubscribers.pop(key, None)
        return seen
    finally:
        Engine._eventSubscribers.clear()
        Engine._eventSubscribers.update(keep)


@pytest.mark.parametrize("lookalike", [False, True], ids=["plain subscribers", "lookalike key"])
@pytest.mark.parametrize("seed", range(10))
def test_generated_scenes_give_the_plain_walk(seed, lookalike):
    (engine_log, engine_where), (walk_log, walk_where) = run_scene(seed, lookalike)
    assert engine_log == walk_log
    assert engine_where == walk_where
    # The scene lived: bodies met, and Python code changed it in the middle of steps.
    assert sum(entry[0] == "contact" for entry in engine_log) > 30
    assert sum(entry[0] == "nudge" for entry in engine_log) > 3


COLLECTING = """
import gc, sys
sys.path[:0] = {paths}
from quorvelin import CollisionComponent, PositionComponent, Vector2
from collision import twins
from collision.test_generated_scenes import Scene, WALLS

twin = twins.Twin(False, solid=WALLS)
scene = Scene(twin, {seed})
held_list = twin.bodies.entities
for entity in twin.made[::4]:
    scene.held.append(entity._components)
count = 0

class Finalized(CollisionComponent):
    def __del__(self):
        if held_list:
            held_list.insert(0, held_list.pop())

def collected(phase, info):
    global count
    if phase != "start" or Scene.current is None:
        return
    count += 1
    if count % 2:
        held_list.reverse()
    if scene.held and count % 3 == 0:
        held = scene.held[count % len(scene.held)]
        if isinstance(held, dict):
            held[CollisionComponent] = Finalized(0.3, False, ["team"])
        else:
            held.append("team")
    if count % 7 == 0:
        twin.resize(14, 15 + count % 2)

gc.callbacks.append(collected)
gc.set_threshold(1, 1, 1)
with twin.running():
    scene.play(10)
gc.callbacks.remove(collected)
print("collections", count)
"""


@pytest.mark.parametrize("seed", range(3))
def test_generated_scenes_with_collections_hold_under_verification(child, seed):
    """Collections started by allocations inside the step, and finalizers of components the
    snapshot lets go, reorder the held body list, swap components in held dicts and resize
    the level; the verifying mode checks every pass and query against the live bodies."""
    paths = [os.path.dirname(os.path.dirname(os.path.abspath(__file__)))]
    result = child(COLLECTING.format(paths=paths, seed=seed),
                   env={"QUORVELIN_VERIFY_SNAPSHOTS": "1"}, timeout=300)
    assert result.returncode == 0, result.stderr[-3000:]
    assert int(result.stdout.split()[-1]) > 20, result.stdout
