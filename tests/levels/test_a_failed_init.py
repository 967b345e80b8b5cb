"""A second __init__ that fails, wherever and however it stops, leaves the level as it was
before the call: the same header dict with its items, the grid, the lists and the arrays
the level held, its fogs, file name and assets path. So what is saved after it loads back."""
import json

import pytest

from quorvelin import Entity, Level, PositionComponent, Vector2

from .conftest import FAILING_PAIRS, cells, quiet
from .test_level_assets import held_textures


class Stop(Exception):
    """What the overrides below raise."""


class Raising(Level):
    """A level whose steps raise where `raising` says: after its assets, or after a whole
    load, or in the path conversion as a Ctrl-C would."""

    raising = None

    def _loadAssets(self):
        super()._loadAssets()
        if self.raising == "_loadAssets":
            raise Stop

    def _loadFromFile(self, filename):
        super()._loadFromFile(filename)
        if self.raising == "_loadFromFile":
            raise Stop

    def _convertPath(self, path):
        if self.raising == "_convertPath":
            raise KeyboardInterrupt
        return super()._convertPath(path)


def write_next(files):
    """The level that the failing __init__ loads: a 3 x 2 grid with textures, a sprite and
    entities of its own."""
    files.image("next.png", (2, 2))
    return files.write({"width": 3, "height": 2, "textures": ["next.png"], "fogDensity": 1,
                        "sprites": [{"texture": "next.png"}], "entities": [{"id": 8}]},
                       cells(3, 2, lambda x, y: (1, x, y, 0, 0, 0, 0)), name="next.lvl")


# How the __init__ fails: the level it is given, and the error.
FAILURES = {
    **FAILING_PAIRS,
    "a missing sprite sheet": (lambda files: files.write(
        {"width": 2, "height": 2, "textures": ["next.png"], "sprites": [{"texture": "none.png"}]},
        name="sheet.lvl"), OSError),
    "an override after the assets": (write_next, Stop),
    "an override after the whole load": (write_next, Stop),
    "Ctrl-C in the path conversion": (write_next, KeyboardInterrupt),
}
RAISING = {"an override after the assets": "_loadAssets",
           "an override after the whole load": "_loadFromFile",
           "Ctrl-C in the path conversion": "_convertPath"}


def first_level(files, start):
    """The level before the failing __init__: loaded from a pair with every kind of asset,
    or the empty level, then changed by the game (cells, header, entities, fog)."""
    if start == "the empty level":
        level = quiet(Raising, None)
    else:
        files.image("wall.png", (4, 4))
        files.image("sky.png", (8, 2))
        level = Raising(files.write(
            {"width": 4, "height": 3, "textures": ["wall.png", "wall.png"], "skytex": "sky.png",
             "fogColor": [1, 2, 3], "groundFogColor": [4, 5, 6], "groundFogDensity": 2,
             "sprites": [{"texture": "wall.png", "xFrames": 2,
                          "animations": {"walk": {"frames": 2}}}],
             "entities": [{"id": 1, "position": {"x": 1.5, "y": 1.5}, "sprite": {"sprite": 0}},
                          {"id": 2}]},
            cells(4, 3, lambda x, y: (x % 2, x, y, 1, 0, 1, 0)), name="first.lvl"))
    level.setBlock(3, 1, 1)
    level.metadata["note"] = "kept"
    level.addEntity(Entity(5, PositionComponent(Vector2(2, 1))))
    level.fogDensity = 7
    return level


def state(level):
    """Everything a failed __init__ must leave as it was, objects by identity."""
    return {
        "metadata": (id(level.metadata), json.dumps(level.metadata, sort_keys=True)),
        "grid": (level.width, level.height,
                 [level.getTextureIndex(k, x, y) for y in range(level.height)
                  for x in range(level.width) for k in range(7)]),
        "lists": [(id(held), [id(item) for item in held]) for held in (
            level._textures, level._sprites, level._entities, level._collisionBodies)],
        "sky and surface array": [id(texture) for texture in held_textures(level)],
        "fogs": (level.fogColor, level.fogDensity, level.groundFogColor, level.groundFogDensity),
        "names": (level.filename, level._assetsPath),
    }


@pytest.mark.parametrize("failure", FAILURES)
@pytest.mark.parametrize("start", ["a loaded level", "the empty level"])
def test_a_failed_init_leaves_the_level_as_it_was(files, start, failure):
    files.image("next.png", (2, 2))
    level = first_level(files, start)
    quiet(level.saveFile, files.path("before.lvl"))
    before = state(level)
    path, error = FAILURES[failure]
    level.raising = RAISING.get(failure)
    with pytest.raises(error):
        quiet(level.__init__, path(files))
    level.raising = None
    assert state(level) == before
    quiet(level.saveFile, files.path("after.lvl"))
    assert files.read("after.lvl") == files.read("before.lvl")
    reloaded = quiet(Raising, files.path("after.lvl"))
    assert (reloaded.width, reloaded.height, len(reloaded._entities)) == \
        (level.width, level.height, len(level._entities))


def test_a_failed_init_of_a_level_never_initialised_leaves_it_blank(files):
    level = Level.__new__(Level)
    with pytest.raises(FileNotFoundError):
        level.__init__(files.path("missing.lvl"))
    assert (level.metadata, level.width, level.height, level.filename) == ({}, 0, 0, None)
    assert (level.textures, level._entities, held_textures(level)) == ([], [], [])
