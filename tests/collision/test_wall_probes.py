"""The wall probes of a mover that stands a few units in the last place from a grid line
across its probe: a probe along an axis walks that axis's crossings against the ray, and
must never report what lies behind or beside the mover. Whole steps against the eight
probes worked out with the renderer tests' plain-Python ray cast, to the bit."""
import math

import pytest

from raycaster import model

from .conftest import World, body, level, position

K = 0.707107
PROBES = ((0.0, -1.0), (1.0, 0.0), (0.0, 1.0), (-1.0, 0.0), (K, K), (-K, -K), (-K, K), (K, -K))


def past(value, ulps):
    """`value` moved by `ulps` units in the last place (down when negative)."""
    for _ in range(abs(ulps)):
        value = math.nextafter(value, math.inf if ulps > 0 else -math.inf)
    return value


def blocks_of(rows):
    """(x, y, kind) of each digit of the rows, '.' being open."""
    return [(x, y, int(c)) for y, row in enumerate(rows) for x, c in enumerate(row) if c != "."]


def stand(rows, at, radius):
    """One step of a mover that stands still at `at`: its position and wall contacts."""
    world = World(level(len(rows[0]), len(rows), blocks_of(rows)))
    mover = world.add(body(*at, radius=radius, velocity=(0, 0)))
    world.step(1.0)
    assert all(other is None for _, other in world.contacts)
    return position(mover), len(world.contacts)


def probed(rows, at, radius):
    """The same step worked out probe by probe: each wall met closer than the radius
    pushes the mover back along the probe by the radius less its distance."""
    cells = bytearray()
    for row in rows:
        for c in row:
            cells += bytes([0 if c == "." else int(c)] + [0] * 6)
    grid = model.Level(len(rows[0]), len(rows), cells, [])
    x, y = at[0] + 0.0, at[1] + 0.0
    contacts = 0
    for probe in PROBES:
        hit, direction = model.cast(grid, at, probe)
        if hit["outOfMap"] or not hit["dist"] < radius:
            continue
        overlap = radius - model.length(hit["hitPos"][0] - at[0], hit["hitPos"][1] - at[1])
        x, y = x + -direction[0] * overlap, y + -direction[1] * overlap
        contacts += 1
    return (x, y), contacts


def push(distance, radius):
    """How far a straight wall `distance` away pushes a mover of `radius` away from it:
    the straight probe, and the two diagonal ones while they reach it."""
    pushed = radius - distance if distance < radius else 0.0
    if distance * math.sqrt(2) < radius:
        pushed += 2 * K * (radius - distance * math.sqrt(2))
    return pushed


# Per probe direction away from the wall behind: the mover's coordinate along it, the
# wall row (or column) behind the mover, 0.1 away, the one ahead of it, 0.9 away, and
# the block kinds whose face towards the mover is whole.
AXES = {
    "north": ((0, -1), 3.9, 4, 2, (1, 2, 3)),
    "south": ((0, 1), 2.1, 1, 3, (1, 4, 5)),
    "west": ((-1, 0), 3.9, 4, 2, (1, 2, 4)),
    "east": ((1, 0), 2.1, 1, 3, (1, 3, 5)),
}


def lined(axis, kind, ahead):
    """A 6 x 6 level with a whole row (or column) of `kind` behind the mover and, when
    `ahead`, one of squares ahead of it."""
    direction, _, behind, front, _ = AXES[axis]
    lines = [(behind, kind)] + ([(front, 1)] if ahead else [])
    rows = []
    for y in range(6):
        row = ""
        for x in range(6):
            line = y if direction[0] == 0 else x
            row += next((str(k) for at, k in lines if at == line), ".")
        rows.append(row)
    return rows


@pytest.mark.parametrize("ahead", [False, True], ids=["wall behind", "walls behind and ahead"])
@pytest.mark.parametrize("ulps", [-3, -1, 0, 1, 3, 9, 20])
@pytest.mark.parametrize("axis, kind", [(axis, kind) for axis, spec in AXES.items()
                                        for kind in spec[4]])
def test_a_mover_by_a_grid_line_is_pushed_only_away_from_the_walls(axis, kind, ulps, ahead):
    """The mover stands on the grid line x = 2 (or y = 2) across the probe, or a few units
    in the last place on either side of it: the walls push it exactly as they push one far
    from the line. The probe pointing away from the wall behind must not meet that wall,
    which would push the mover back towards it."""
    direction, along, _, _, _ = AXES[axis]
    across = past(2.0, ulps)
    at = (across, along) if direction[0] == 0 else (along, across)
    radius = 0.95 if ahead else 0.45
    (x, y), contacts = stand(lined(axis, kind, ahead), at, radius)
    away = push(0.1, radius) - (push(0.9, radius) if ahead else 0.0)
    moved = (x - at[0]) * direction[0] + (y - at[1]) * direction[1]
    sideways = (x - at[0]) * direction[1] - (y - at[1]) * direction[0]
    assert moved == pytest.approx(away, abs=1e-9)
    assert sideways == pytest.approx(0.0, abs=1e-9)
    assert contacts == (4 if ahead else 3)


# The mover 0.1 south of a block's face, 2 units in the last place east of x = 2; a
# triangle block north-east of the mover; a mover exactly on y = 1 a few units in the
# last place east of x = 1, in a north-west triangle; and other blocks around movers
# near the lines.
SCENES = {
    "square": ([".....", ".....", ".....", "..1..", "....."], (2.000000000000004, 2.9), 0.5),
    "triangle": (["..5.", "....", "...."], (2.0000000000000067, 1.1), 0.2),
    "in a triangle": ([".....", ".2...", ".....", "....."], (1.0000000000000018, 1.0), 0.3),
}
MIXED = [".......", ".2.3.1.", ".......", ".4.5.2.", ".......", ".1.3.4.", "......."]


def test_the_blocks_behind_a_mover_by_a_grid_line_stay_behind_it():
    """From 2 units in the last place east of x = 2, the north probe met the block south
    of the mover and pushed it 0.1003 towards it, ending it at y 2.346766242079839 with
    three contacts; from the line itself it ends at y 2.2464465309448953 with two, and so
    it does now. A mover in a triangle's corner, on a line and just east of another, is
    pushed out by the one face that it stands on, not by the face behind it."""
    rows, at, radius = SCENES["square"]
    (x, y), contacts = stand(rows, at, radius)
    (x_on, y_on), contacts_on = stand(rows, (2.0, 2.9), radius)
    assert (y, contacts) == (y_on, contacts_on) == (2.2464465309448953, 2)
    assert x - at[0] == pytest.approx(x_on - 2.0, abs=1e-15)

    rows, at, radius = SCENES["in a triangle"]
    (x, y), contacts = stand(rows, at, radius)
    assert (x, y) == pytest.approx((at[0] + radius, 1.0), abs=1e-12) and contacts == 1


def test_a_triangle_north_of_the_mover_does_not_cancel_its_push():
    """The south probe from just east of x = 2 once reached the triangle north of the
    mover through the crossing behind it, which would cancel the north probe's push and
    leave the mover 0.14 from the face: the mover is pushed clear."""
    rows, at, radius = SCENES["triangle"]
    (x, y), contacts = stand(rows, at, radius)
    assert ((x, y), contacts) == ((1.9585786309449011, 1.2414213690551046), 2)
    assert y - 1.0 > radius


def near_lines():
    """Movers on the grid lines of MIXED and a few units in the last place either side,
    beside every kind of block, with radii below and above half a cell."""
    for line in (1.0, 2.0, 3.0, 4.0, 5.0):
        for ulps in (-2, 0, 1, 4, 15, 40):
            across = past(line, ulps)
            for along in (1.1, 1.5, 2.05, 2.9, 3.5, 4.95, 5.5):
                for radius in (0.2, 0.45, 0.7):
                    yield (across, along), radius
                    yield (along, across), radius


@pytest.mark.parametrize("scene", list(SCENES) + ["mixed"])
def test_steps_by_grid_lines_give_the_probes_of_the_walk(scene):
    """The movement pass skips the probes that cannot meet a wall within the radius; its
    steps are those of all eight probes cast, to the bit."""
    if scene == "mixed":
        rows, movers = MIXED, list(near_lines())
    else:
        rows, at, radius = SCENES[scene]
        movers = [(at, radius)] + [((past(at[0], u), at[1]), radius) for u in (-2, -1, 1, 5)]
    for at, radius in movers:
        assert stand(rows, at, radius) == probed(rows, at, radius), (at, radius)
