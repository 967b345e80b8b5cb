"""The load of a level on its own thread: overrides may run the level's loading steps one
after another within one __init__ (a _loadFromFile that falls back to another file), and
a save made while the level loads is refused, so the load builds every entity it reads."""
import os

import pytest

from quorvelin import _COMPONENTS, Level

from .conftest import FAILING_PAIRS, cells, quiet


def write_pair(files, name, width, entities, **header):
    files.image("wall.png", (2, 2))
    return files.write({"width": width, "height": 2, "textures": ["wall.png"],
                        "entities": entities, **header},
                       cells(width, 2, lambda x, y: (x % 2, x, y, 0, 0, 0, 0)), name=name)


@pytest.mark.parametrize("first", FAILING_PAIRS)
def test_a_load_that_falls_back_to_another_file_runs_in_one_init(files, first):
    fallback = write_pair(files, "fallback.lvl", 3, [{"id": 4, "position": {"x": 1, "y": 1}}],
                          note="fallback")
    path, error = FAILING_PAIRS[first]
    caught = []

    class FallingBack(Level):
        def _loadFromFile(self, filename):
            try:
                super()._loadFromFile(filename)
            except error as failure:
                caught.append(type(failure))
                super()._loadFromFile(fallback)

    level = FallingBack(path(files))
    assert caught == [error]
    assert (level.width, level.metadata["note"], [e.id for e in level._entities]) == (3, "fallback", [4])
    # As the same steps called one after another on a level of their own.
    alone = Level.__new__(Level)
    alone._assetsPath = files.path("")
    with pytest.raises(error):
        alone._loadFromFile(path(files))
    alone._loadFromFile(fallback)
    quiet(level.saveFile, files.path("in-turn.lvl"))
    quiet(alone.saveFile, files.path("alone.lvl"))
    assert files.read("in-turn.lvl") == files.read("alone.lvl")


def test_an_init_loads_as_many_files_in_turn_as_its_override_asks(files):
    base = write_pair(files, "base.lvl", 2, [{"id": 1}], note="base")
    overlay = write_pair(files, "overlay.lvl", 4, [{"id": 2}], note="overlay")

    class Layered(Level):
        def _loadFromFile(self, filename):
            super()._loadFromFile(filename)
            self._loadAssets()
            super()._loadFromFile(overlay)

    level = Layered(base)
    assert (level.width, level.metadata["note"]) == (4, "overlay")
    assert [e.id for e in level._entities] == [1, 2]  # a load appends, as _loadFromFile does
    assert len(level.textures) == 3


def test_a_load_nested_in_a_running_load_is_still_refused(files):
    other = write_pair(files, "other.lvl", 2, [])
    refused = []

    class Nesting(Level):
        def _loadFromFile(self, filename):
            super()._loadFromFile(filename)  # the first load ends: its files may follow
            super()._loadFromFile(other)

        def _loadMetadata(self, filename, header):
            for load in (lambda: self._loadFromFile(other), lambda: self.__init__(other)):
                try:
                    load()
                except RuntimeError as error:
                    refused.append(str(error))
            super()._loadMetadata(filename, header)

    level = Nesting(write_pair(files, "first.lvl", 3, []))
    assert level.width == 2
    assert refused == ["_loadFromFile() cannot start while this level is loading",
                       "__init__() cannot start while this level is loading"] * 2


class Backup:
    """A component whose level-file hook saves its level while the level loads it."""

    def loadFromDict(self, level, value):
        if isinstance(level, Saving):
            level.save_here("loadFromDict")


class Saving(Level):
    """A level that saves itself (or rebuilds its header's entities) at one place of its own
    load, and keeps what the save raised."""

    where, save, refusals = None, None, []

    def save_here(self, where):
        if self.where == where:
            try:
                self.save(self)
            except RuntimeError as error:
                self.refusals.append(str(error))

    def _loadAssets(self):
        self.save_here("_loadAssets")
        super()._loadAssets()

    def _convertPath(self, path):
        self.save_here("_convertPath")
        return super()._convertPath(path)

    def _loadFromFile(self, filename):
        super()._loadFromFile(filename)
        self.save_here("_loadFromFile")


SAVES = {
    "saveFile": ("saveFile", lambda level: level.saveFile(level.backup)),
    "_updateEntityMetadata": ("_updateEntityMetadata", lambda level: level._updateEntityMetadata()),
}
LOADS = {
    "__init__": lambda level, path: level.__init__(path),
    "_loadFromFile": lambda level, path: level._loadFromFile(path),
}


# Where a save runs in the level's own load: inside a loading step (of __init__ or of a
# _loadFromFile called on its own), or between __init__'s loads, once a first has ended.
PLACES = [(where, load) for where in ("_loadAssets", "_convertPath", "loadFromDict")
          for load in LOADS] + [("_loadFromFile", "__init__")]


@pytest.mark.parametrize("save", SAVES)
@pytest.mark.parametrize("where, load", PLACES)
def test_a_save_during_the_levels_own_load_is_refused(files, monkeypatch, where, load, save):
    monkeypatch.setitem(_COMPONENTS, "backup", Backup)
    monkeypatch.setitem(_COMPONENTS, Backup, "backup")
    entries = [{"id": 1, "position": {"x": 1, "y": 1}, "backup": {}}, {"id": 2}]
    path = write_pair(files, "level.lvl", 2, entries)
    level = quiet(Saving, None, files.path(""))
    level.backup = files.path("backup.lvl")
    level.refusals = []
    level.where, (method, level.save) = where, SAVES[save]
    quiet(LOADS[load], level, path)
    assert [e.id for e in level._entities] == [1, 2]
    assert level.metadata["entities"] == entries
    assert level.refusals == [f"{method}() cannot start while this level is loading"]
    assert not os.path.exists(level.backup + ".json")
    level.where = None
    quiet(level.saveFile, level.backup)  # once loaded, the level saves
    assert [e.id for e in quiet(Level, level.backup)._entities] == [1, 2]
