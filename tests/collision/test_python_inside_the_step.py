"""Python code that runs where the movement step and the ray queries do not call it
directly: through a view of a components dict, in a comparison of flags, in a lookup of a
component or of the handlers, in a collection or a finalizer. Whatever it changes, the step
and the queries must give what the plain walk gives (twins.py) and never read an object or
a buffer that was freed. The cases that freed memory once ran in a child process."""
import pytest

import os

from quorvelin import (CollisionComponent, CollisionEvent, Engine, Entity, PositionComponent,
                       Vector2, VelocityComponent)

from . import twins

FRAMES = 6


def assert_same(seen):
    (engine_log, engine_where), (walk_log, walk_where) = seen
    assert engine_log == walk_log
    assert engine_where == walk_where


def play_frames(twin, frames=FRAMES, rays=((0.0, 2.0, 1.0, 0.0, 20.0),)):
    for _ in range(frames):
        twin.step()
        for ray in rays:
            twin.trace(*ray)


def grabbed_dict(entity, how):
    """The entity's components dict itself, as Python code gets it from a view."""
    class Grab:
        got = None

        def __eq__(self, other):
            Grab.got = other
            return False

        def __ror__(self, other):
            Grab.got = other
            return {}

        __hash__ = None

    view = entity.getComponents()
    if how == "==":
        view.mapping == Grab()
    else:
        view.mapping | Grab()
    return Grab.got


VIEW_CASES = [(how, swap) for how in ("==", "|") for swap in ("position", "collision")]


def dict_through_a_view(how, swap):
    """A mover whose flags make every nearby body's flags be tested; the body next to it has
    its components swapped through its dict, got from a view, between two frames and again
    in the middle of one."""
    def recipe(twin):
        twin.body(2.0, 2.0, 0.5, velocity=(3.0, 0.0), ignore=["x"])
        twin.body(3.6, 2.0, 0.5, has=["y"])
        twin.body(8.0, 2.0, 0.5, velocity=(-1.0, 0.0), has=["y"])

    def play(twin):
        target = twin.made[1]
        twin.step()
        for round_ in range(3):
            components = grabbed_dict(target, how)
            if swap == "position":
                components[PositionComponent] = PositionComponent(Vector2(2.5 + round_, 2.0))
            else:
                components[CollisionComponent] = CollisionComponent(0.2 + round_, False, ["z"])
            del components
            # The freed components' memory taken by new ones.
            spare = [CollisionComponent(0.1, False, ["w"]) for _ in range(50)]
            play_frames(twin, 2)
            del spare

    return recipe, play


@pytest.mark.parametrize("how, swap", VIEW_CASES)
def test_a_components_dict_reached_through_a_view(child, how, swap):
    """Swapping a body's components in its dict, got from getComponents().mapping by a
    comparison or a union, is seen by the next step and query; once freed its old
    CollisionComponent is never read."""
    result = child(f"""
        import sys
        sys.path[:0] = {[str(p) for p in _test_paths()]}
        from collision.test_python_inside_the_step import dict_through_a_view, assert_same
        from collision import twins
        assert_same(twins.run(*dict_through_a_view({how!r}, {swap!r})))
        print("same")
    """)
    assert result.returncode == 0 and result.stdout.strip() == "same", result.stderr


def _test_paths():
    return [os.path.dirname(os.path.dirname(os.path.abspath(__file__)))]


class Twinned:
    """A class-level hook of a Python class that both copies share: it acts on the copy
    that runs now, once that copy plays."""
    twin = None


class Meta(type):
    """A metaclass whose classes compare and hash by Python code: a component key of this
    kind in an entity's dict runs Python code in every lookup it collides with."""
    calls = 0

    def __eq__(cls, other):
        twin = Twinned.twin
        if twin is not None:
            Meta.calls += 1
            if Meta.calls % 3 == 0:
                place = twin.made[Meta.calls % len(twin.made)].getComponent(PositionComponent)
                place.pos.x += 0.4
            if Meta.calls % 4 == 0:
                twin.held.reverse()
            if Meta.calls % 5 == 0:
                twin.held_dict[PositionComponent] = PositionComponent(Vector2(4.0, 2.5))
        return cls is other

    def __hash__(cls):
        return hash(PositionComponent)


class Tag(metaclass=Meta):
    pass


def metaclass_keys():
    def recipe(twin):
        Twinned.twin, Meta.calls = None, 0
        # Movers whose own dicts hold such a key, among plain bodies packed together.
        for i in range(16):
            if i % 3 == 0:
                entity = Entity(-1, Tag(), PositionComponent(Vector2(2.0 + 0.5 * i, 3.0)),
                                CollisionComponent(0.4, False, ["team"]),
                                VelocityComponent(Vector2(1.0 - (i % 2), 0.3)))
                twin.number[id(entity)] = len(twin.made)
                twin.made.append(entity)
                twin.engine.ecs.addEntity(entity)
            else:
                twin.body(2.0 + 0.5 * i, 3.0 + 0.3 * (i % 2), 0.35,
                          velocity=(0.0, -0.5) if i % 4 == 1 else None)
        twin.body(3.0, 3.0, 0.5, velocity=(0.5, -1.0), ignore=["team"])
        twin.held = twin.bodies.entities
        twin.held_dict = twin.made[-1]._components

    def play(twin):
        Twinned.twin = twin
        play_frames(twin, rays=((0.0, 2.0, 1.0, 0.0, 20.0), (0.0, 3.0, 1.0, 0.0, 20.0)))
        twin.log.append(("lookups by Python code", Meta.calls))
        Twinned.twin, Meta.calls = None, 0

    return recipe, play


def test_component_keys_whose_metaclass_compares_by_python_code():
    """A key of an entity's components dict that compares by Python code runs that code in
    the lookups of the components; what it changes (positions, the held body list, a held
    dict) is seen at once."""
    seen = twins.run(*metaclass_keys())
    assert_same(seen)
    assert seen[0][0][-1][1] > 20


class Lookalike:
    """Subscribed to the engine under a key that hashes as CollisionEvent does: every lookup
    of CollisionEvent's handlers compares it by Python code."""

    def __init__(self, act):
        self.act = act

    def __hash__(self):
        return hash(CollisionEvent)

    def __eq__(self, other):
        self.act(Twinned.twin)
        return False


def resize_and_reorder(twin):
    if twin is None:
        return
    twin.calls = getattr(twin, "calls", 0) + 1
    twin.resize(14 + twin.calls % 5, 14 + twin.calls % 4)
    if twin.calls % 3 == 0:
        twin.bodies.entities.reverse()
    if twin.calls % 4 == 0:
        twin.made[twin.calls % len(twin.made)].getComponent(PositionComponent).pos.y += 0.3


def subscribed_lookalike(listen):
    """The lookalike's entry comes before CollisionEvent's in the subscriber table, so every
    lookup of CollisionEvent compares it."""
    def recipe(twin):
        Twinned.twin = None
        Engine._eventSubscribers.clear()
        twin.engine.subscribeEvent(Lookalike(resize_and_reorder), lambda event: None)
        # Bodies pressed against the border walls, and against each other: each mover
        # touches a body first, then the wall.
        for i in range(6):
            twin.body(1.3 + 0.7 * i, 1.2, 0.3, velocity=(0.2, -2.0))
            twin.body(1.3 + 0.7 * i, 1.7, 0.3)
        twin.body(1.2, 5.0, 0.45, velocity=(-2.0, 0.0))
        twin.body(1.6, 5.2, 0.45)

    def play(twin):
        Twinned.twin = twin
        if not listen:
            del Engine._eventSubscribers[CollisionEvent]
        play_frames(twin, rays=((0.5, 1.2, 1.0, 0.0, 20.0),))
        twin.log.append(("lookups by Python code", twin.calls))
        Engine._eventSubscribers.clear()
        Twinned.twin = None

    return recipe, play


@pytest.mark.parametrize("listen", [True, False], ids=["handled", "nobody listens"])
def test_a_subscriber_key_that_hashes_as_the_event(child, listen):
    """The lookup of CollisionEvent's handlers runs the lookalike's Python code, which
    resizes the level (its cells replaced) and reorders the body list: the wall probes read
    the new cells, the body pass the new order, also where nobody handles the event."""
    result = child(f"""
        import sys
        sys.path[:0] = {[str(p) for p in _test_paths()]}
        from collision.test_python_inside_the_step import subscribed_lookalike, assert_same
        from collision import twins
        assert_same(twins.run(*subscribed_lookalike({listen!r}), solid=twins.BORDER))
        print("same")
    """)
    assert result.returncode == 0 and result.stdout.strip() == "same", result.stderr


def planted_in_the_engines_dict(act):
    """A key of Engine's own dict, reached through the collector, that hashes as the name
    "_eventSubscribers" and sits before it: every lookup of that name in the dict (those
    that the host's attribute cache does not answer) runs `act`. Returns its removal."""
    import gc

    class Lookalike:
        armed = False

        def __hash__(self):
            return hash("_eventSubscribers")

        def __eq__(self, other):
            if Lookalike.armed:
                act()
            return False

    own = next(o for o in gc.get_referents(Engine) if isinstance(o, dict) and "fireEvent" in o)
    key = Lookalike()
    subscribers = own.pop("_eventSubscribers")
    own[key] = None
    own["_eventSubscribers"] = subscribers
    Lookalike.armed = True
    return lambda: own.pop(key)


def into_the_way(twin):
    """A far body put in the mover's way behind the engine's back, once: its place in the
    body list that the game keeps taken by a new body, or its position swapped in the
    components dict that the game keeps."""
    if twin.acted:
        return
    twin.acted = True
    if twin.how == "list":
        twin.kept[2] = twin.body(1.0, 0.0, 0.25, add=False)
    else:
        twin.kept[PositionComponent] = PositionComponent(Vector2(1.0, 0.0))


def a_lookup_of_the_subscriber_table(how, listen):
    """The mover touches a body, and the lookup of the subscriber table that the contact makes
    puts the far body into its way: both copies then push the mover out of it."""
    import sys

    def recipe(twin):
        twin.how, twin.acted = how, False
        twin.body(0.0, 0.0, 0.25, velocity=(0.6, 0.0))
        twin.body(0.6, 0.45, 0.25)
        far = twin.body(8.0, 8.0, 0.25)
        twin.kept = twin.bodies.entities if how == "list" else far._components

    def play(twin):
        if not listen:
            del Engine._eventSubscribers[CollisionEvent]
        unplant = planted_in_the_engines_dict(lambda: into_the_way(twin))
        sys._clear_type_cache()  # the same lookups reach the dict in both copies
        try:
            twin.step(1.0)
        finally:
            unplant()
        twin.log.append(("acted", twin.acted))

    return recipe, play


@pytest.mark.parametrize("listen", [True, False], ids=["handled", "nobody listens"])
@pytest.mark.parametrize("how", ["list", "dict"])
def test_a_key_of_the_engines_dict_that_hashes_as_the_subscriber_table(child, how, listen):
    """Looking the subscriber table up in Engine's dict compares such a key by Python code,
    which changes a kept container: the step sees the change, also where nobody listens."""
    result = child(f"""
        import sys
        sys.path[:0] = {[str(p) for p in _test_paths()]}
        from collision.test_python_inside_the_step import a_lookup_of_the_subscriber_table
        from collision.test_python_inside_the_step import assert_same
        from collision import twins
        seen = twins.run(*a_lookup_of_the_subscriber_table({how!r}, {listen!r}), walls=False)
        assert_same(seen)
        (log, where), _ = seen
        assert log[-1] == ("acted", True)
        assert where[0] == (0.5038610616431662, -0.06201736729460421)  # pushed out of it
        print("same")
    """, env={"QUORVELIN_VERIFY_SNAPSHOTS": "1"})
    assert result.returncode == 0 and result.stdout.strip() == "same", result.stderr


class Fussy:
    """A flag compared by Python code, which moves the body whose flag it is."""

    def __init__(self, index, dx):
        self.index, self.dx = index, dx

    def __eq__(self, other):
        Twinned.twin.made[self.index].getComponent(PositionComponent).pos.x += self.dx
        return False

    __hash__ = object.__hash__


def flags_that_move_their_body():
    def recipe(twin):
        Twinned.twin = twin
        twin.body(2.0, 2.0, 0.5, velocity=(1.5, 0.0), ignore=["x"])
        twin.body(3.3, 2.0, 0.5, has=[Fussy(1, 0.45)])  # moved away by its own test
        twin.body(6.0, 2.0, 0.5, has=[Fussy(2, -2.6)])  # moved into the mover by its test
        twin.body(2.0, 4.0, 0.5, has=["y"], velocity=(0.0, -1.0), ignore=["x"])

    def play(twin):
        Twinned.twin = twin
        play_frames(twin)

    return recipe, play


def test_a_body_moved_by_its_own_flag_test_is_tested_where_it_then_stands():
    assert_same(twins.run(*flags_that_move_their_body()))


class Body(Entity):
    """A game's own entity class: visited the long way."""


def test_a_push_during_a_long_way_visit_brings_the_bodies_near_the_new_target():
    def recipe(twin):
        twin.body(0.0, 0.0, 1.0, velocity=(0.0, 0.0))
        twin.body(0.6, 0.0, 1.0, cls=Body)
        twin.body(-3.2, 0.0, 1.0)

    def play(twin):
        twin.step(0.0)

    seen = twins.run(recipe, play, walls=False)
    assert_same(seen)
    log, where = seen[0]
    assert log == [("contact", 0, 1), ("contact", 0, 2)]
    assert where[0] == (-1.2000000000000002, 0.0)


GC_CHILD = """
import gc, sys
sys.path[:0] = {paths}
from quorvelin import CollisionComponent, PositionComponent, Vector2
from collision import twins

twin = twins.Twin(False, width=20, height=20, solid=[(9, y) for y in range(3, 17)])
for i in range(40):
    twin.body(2 + (i % 7) * 1.1, 2 + (i // 7) * 1.3, 0.45, velocity=((-1) ** i, 0.5),
              has=["team"] if i % 2 else [7, 2.5, None], ignore=["team"] if i % 3 == 0 else [])
held = twin.bodies.entities
dicts = [entity._components for entity in twin.made[::3]]
flags = [entity.getComponent(CollisionComponent).hasFlags for entity in twin.made[::4]]
count = 0

class Finalized(CollisionComponent):
    def __del__(self):
        held.insert(0, held.pop())
        twin.level._loadMetadata("again", '{{"width": 20, "height": 20}}')

def collected(phase, info):
    global count
    if phase != "start":
        return
    count += 1
    held.reverse()
    d = dicts[count % len(dicts)]
    old = d.get(PositionComponent)
    if old is not None:
        d[PositionComponent] = PositionComponent(Vector2(old.pos.x + 0.05, old.pos.y))
    if count % 3 == 0:
        flags[count % len(flags)].append(count % 2 == 0)
    if count % 5 == 0:
        d[CollisionComponent] = Finalized(0.45, False, ["team"])

def handled(event):
    twin.log.append(len(held))

gc.callbacks.append(collected)
gc.set_threshold(1, 1, 1)
with twin.running():
    twin.reactions.append(lambda twin, event: handled(event))
    for frame in range(30):
        twin.step()
        twin.trace(0.5, 3.0, 1.0, 0.1, 30.0)
gc.callbacks.remove(collected)
print("collections", count)
"""


def test_collections_and_finalizers_in_the_middle_of_steps(child):
    """Collections started by any allocation and finalizers of components let go reorder the
    held body list, swap components in held dicts, change held flag lists and resize the
    level. The verifying mode holds every pass and query against the live bodies: a stale
    read ends the child with a fatal error."""
    result = child(GC_CHILD.format(paths=[str(p) for p in _test_paths()]),
                   env={"QUORVELIN_VERIFY_SNAPSHOTS": "1"}, timeout=120)
    assert result.returncode == 0, result.stderr[-3000:]
    assert int(result.stdout.split()[-1]) > 50, result.stdout


def behind_the_engine():
    """Handlers that reach the body list and the components dicts through the collector's
    lists, and change them."""
    import gc

    def recipe(twin):
        for i in range(12):
            twin.body(2.0 + 0.8 * (i % 6), 2.0 + 1.2 * (i // 6), 0.45,
                      velocity=(1.0 - 2 * (i % 2), 0.4) if i < 8 else None)
        twin.reactions.append(react)

    def react(twin, event):
        twin.calls = getattr(twin, "calls", 0) + 1
        listed = next(o for o in gc.get_referents(twin.bodies) if isinstance(o, list))
        if twin.calls % 2:
            listed.reverse()
        components = next(o for o in gc.get_referents(twin.made[twin.calls % 12])
                          if isinstance(o, dict))
        place = components.get(PositionComponent)
        if place is not None and twin.calls % 3 == 0:
            components[PositionComponent] = PositionComponent(Vector2(place.pos.x + 0.3, 2.5))

    return recipe, lambda twin: play_frames(twin, rays=((0.0, 2.5, 1.0, 0.0, 20.0),))


REFUSED_HOOK = """
import sys

def refuse(event, arguments):
    if event == "sys.addaudithook":
        raise RuntimeError("no more hooks")

sys.addaudithook(refuse)
sys.path[:0] = {paths}
from collision.test_python_inside_the_step import behind_the_engine, assert_same
from collision import twins
assert_same(twins.run(*behind_the_engine()))
print("same")
"""


@pytest.mark.parametrize("hook", ["in place", "refused"])
def test_containers_reached_through_the_collector(child, hook):
    """The collector's lists hand the body list and the components dicts to Python code
    without their owners knowing: the engine hears it through its audit hook, and where
    another hook refused the engine's, it counts every container as held elsewhere."""
    code = REFUSED_HOOK.format(paths=[str(p) for p in _test_paths()])
    if hook == "in place":
        code = code.replace("sys.addaudithook(refuse)", "")
    result = child(code)
    assert result.returncode == 0 and result.stdout.strip() == "same", result.stderr
