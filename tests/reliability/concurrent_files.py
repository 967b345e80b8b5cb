"""Loads and saves that wait for a file without the interpreter lock while another thread
works on the same object, run in a child process (see test_concurrent_files.py).

The file waited for is a FIFO (or, for a load that must succeed, a file whose lease this
process holds), so the engine's thread sleeps in the kernel, in its open, read or write,
until the test lets it go on. The test waits until the thread really sleeps there (its
wchan in /proc), then runs exactly one statement on the same object from another thread,
and only then feeds or drains the FIFO (or lets the lease go). Each case function prints
one JSON line, the last of its output, with what it saw.
"""
import fcntl
import json
import os
import signal
import sys
import tempfile
import threading
import time

from quorvelin import (TEXTURE_NORTH, Entity, Font, Level, Music, PositionComponent, Sound, Texture,
                       Vector2)

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, TESTS)

from media.files import FONT_PATH, write_png, write_wav  # noqa: E402
from reliability.hostile_files import large_level, noisy_texture  # noqa: E402
from reliability.waits import SECONDS, Call, outcome, report, sleeps_in, until  # noqa: E402


def read_pair(path):
    with open(path + ".json", encoding="utf-8") as header, open(path, "rb") as cells:
        return header.read(), cells.read()


# --- levels --------------------------------------------------------------------------------


class Levels:
    """In a fresh folder: `first`, an 8 x 8 level with textures, a sprite and entities;
    `other`, a 4 x 4 one with other textures and entities."""

    def __init__(self):
        self.folder = tempfile.mkdtemp()
        write_png(self.path("wall.png"), 4, 4, [0xFF102030] * 16)
        write_png(self.path("sheet.png"), 8, 4, [0xFF405060] * 32)
        self.first = self.write("first.lvl", 8, 8, 1, {
            "textures": ["wall.png", "wall.png"], "fogDensity": 3, "note": "first",
            "sprites": [{"texture": "sheet.png", "xFrames": 2,
                         "animations": {"walk": {"frames": 2}}}],
            "entities": [{"id": 1, "position": {"x": 1.5, "y": 1.5}, "sprite": {"sprite": 0}},
                         {"id": 2, "rotation": {"x": 0, "y": 1}}]})
        self.other = self.write("other.lvl", 4, 4, 2, {
            "textures": ["wall.png"], "note": "other", "entities": [{"id": 7}]})

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, width, height, fill, extra, fifo=False):
        """The pair `name`; its cell file a FIFO (whose bytes are `cells(name)`) or a file."""
        path = self.path(name)
        with open(path + ".json", "w") as header:
            json.dump({"width": width, "height": height, **extra}, header)
        if fifo:
            os.mkfifo(path)
        else:
            with open(path, "wb") as cells:
                cells.write(self.cells(width, height, fill))
        return path

    @staticmethod
    def cells(width, height, fill):
        return bytes((fill + i) % 5 for i in range(width * height * 7))


# Each writer of a level: its statement, and whether it changes what a save writes (the
# fogs, textures and sprites of the level object are not saved: only its header's).
LEVEL_WRITERS = {
    "cells": (lambda level, files: level.setBlock(5, 1, 1), True),
    "a texture index": (lambda level, files: level.setTextureIndex(3, TEXTURE_NORTH, 2, 2), True),
    "fog": (lambda level, files: setattr(level, "fogDensity", 9), False),
    "fog colour": (lambda level, files: setattr(level, "fogColor", (1, 2, 3)), False),
    "metadata": (lambda level, files: level.metadata.update(note="changed", width=99), True),
    "entities": (lambda level, files: level.addEntity(Entity(9)), True),
    "an entity from its entry": (lambda level, files: level.addEntityFromJson({"id": 9}), True),
    "an entity's position": (lambda level, files: setattr(
        level._entities[0].getComponent(PositionComponent), "pos", Vector2(3, 3)), True),
    "sprites": (lambda level, files: level.sprites.append(level.sprites[0]), False),
    "textures": (lambda level, files: level.textures.append(Texture(1, 1)), False),
    "__init__": (lambda level, files: level.__init__(files.other), True),
    "_loadFromFile": (lambda level, files: level._loadFromFile(files.other), True),
    "_loadMetadata": (lambda level, files: level._loadMetadata("x", '{"width": 4, "height": 4}'),
                      True),
    "__init__(None)": (lambda level, files: level.__init__(None), True),
}


def level_save(writer, piped):
    """Saves a level into a pair whose header or cell file is a FIFO; while the save waits
    to open it, `writer` changes the level. The pair must be the level as it was before."""
    files = Levels()
    level = Level(files.first)
    before = files.path("before.lvl")
    level.saveFile(before)
    out = files.path("out.lvl")
    fifo = out + ".json" if piped == "header" else out
    os.mkfifo(fifo)
    save = Call(lambda: level.saveFile(out))
    save.sleeps_in("open")
    statement = outcome(lambda: LEVEL_WRITERS[writer][0](level, files))
    with open(fifo, "rb") as pipe:
        piped_bytes = pipe.read()
    saved = save.finish()
    if piped == "header":
        header = piped_bytes.decode()
        with open(out, "rb") as file:
            cells = file.read()
    else:
        cells = piped_bytes
        with open(out + ".json", encoding="utf-8") as file:
            header = file.read()
    after = files.path("after.lvl")
    level.saveFile(after)
    report(save=saved, statement=statement, kept=(header, cells) == read_pair(before),
           changed=read_pair(after) != read_pair(before))


LEVEL_LOADERS = {
    "__init__": lambda level, path: level.__init__(path),
    "_loadFromFile": lambda level, path: level._loadFromFile(path),
}

# Each call on a level that another thread loads, and what it must raise.
LOADING = "cannot start while this level is loading"
ELSEWHERE = "cannot start while another thread loads this level"
DURING_A_LOAD = {
    "__init__": (lambda level, files: level.__init__(files.other), f"__init__() {LOADING}"),
    "__init__(None)": (lambda level, files: level.__init__(None), f"__init__() {LOADING}"),
    "_loadFromFile": (lambda level, files: level._loadFromFile(files.other),
                      f"_loadFromFile() {LOADING}"),
    "_loadMetadata": (lambda level, files: level._loadMetadata("x", '{"width": 1, "height": 1}'),
                      f"_loadMetadata() {ELSEWHERE}"),
    "_loadAssets": (lambda level, files: level._loadAssets(), f"_loadAssets() {ELSEWHERE}"),
    "saveFile": (lambda level, files: level.saveFile(files.path("never.lvl")),
                 f"saveFile() {ELSEWHERE}"),
}


def level_load(loader, call):
    """Loads a level whose cell file is a FIFO; while the load waits to open it, `call`
    runs on the same level and is refused. The load then ends whole: the level saves as
    the same load of a plain copy of the pair does."""
    files = Levels()
    extra = {"textures": ["wall.png"], "note": "next", "entities": [{"id": 5}]}
    copy = files.write("copy.lvl", 6, 3, 4, extra)
    piped = files.write("next.lvl", 6, 3, 4, extra, fifo=True)
    level = Level(files.first)
    load = Call(lambda: LEVEL_LOADERS[loader](level, piped))
    load.sleeps_in("open")
    refused = outcome(lambda: DURING_A_LOAD[call][0](level, files))
    with open(piped, "wb") as pipe:
        pipe.write(files.cells(6, 3, 4))
    loaded = load.finish()
    reference = Level(files.first)
    LEVEL_LOADERS[loader](reference, copy)
    level.saveFile(files.path("loaded.lvl"))
    reference.saveFile(files.path("reference.lvl"))
    report(load=loaded, call=refused, expected=f"RuntimeError: {DURING_A_LOAD[call][1]}",
           whole=read_pair(files.path("loaded.lvl")) == read_pair(files.path("reference.lvl")),
           never=os.path.exists(files.path("never.lvl.json")))


def level_step(call):
    """Loads a level's assets on their own, one of them a FIFO; while the step waits to
    open it, `call` runs on the same level and is refused as during a whole load. Once
    the step has failed on the FIFO, the level loads again."""
    files = Levels()
    level = Level(files.first)
    os.mkfifo(files.path("pipe.png"))
    level.metadata["textures"] = ["wall.png", "pipe.png"]
    step = Call(level._loadAssets)
    step.sleeps_in("open")
    refused = outcome(lambda: DURING_A_LOAD[call][0](level, files))
    os.close(os.open(files.path("pipe.png"), os.O_WRONLY | os.O_NONBLOCK))
    report(step=step.finish(), call=refused, expected=f"RuntimeError: {DURING_A_LOAD[call][1]}",
           again=outcome(lambda: level.__init__(files.other)))


def level_save_during_a_load():
    """A save whose entity conversion (a component's dumpToDict) lets another thread start
    a load of the level and waits until that load waits for its cells: the conversion,
    asked again before it stores the entities, is refused and leaves the header that the
    load has put in place as it is, and the load ends whole."""
    files = Levels()
    extra = {"note": "next"}
    piped = files.write("next.lvl", 6, 3, 4, extra, fifo=True)
    level = Level(files.first)
    loads = []

    class Starting:
        def dumpToDict(self, level):
            if not loads:
                loads.append(Call(lambda: level.__init__(piped)))
                loads[0].sleeps_in("open")
            return {}

    from quorvelin import _COMPONENTS
    _COMPONENTS["starting"], _COMPONENTS[Starting] = Starting, "starting"
    level._entities[0].addComponent(Starting())
    saved = outcome(lambda: level.saveFile(files.path("never.lvl")))
    with open(piped, "wb") as pipe:
        pipe.write(files.cells(6, 3, 4))
    report(save=saved, load=loads[0].finish(), header=sorted(level.metadata),
           entities=len(level._entities), never=os.path.exists(files.path("never.lvl.json")))


# --- the load claim: a load run whole during a save's conversion, saves during the
# level's own load, loads in turn within one __init__, a failed __init__ ------------------
# (The single-threaded cases of the same behaviours are in tests/levels: test_loads_in_turn
# and test_a_failed_init.)


LOADED_MEANWHILE = {
    "__init__": lambda level, files: level.__init__(files.other),
    "_loadFromFile": lambda level, files: level._loadFromFile(files.other),
    "_loadMetadata": lambda level, files: level._loadMetadata("x", read_pair(files.other)[0]),
}


class Turns:
    """The save's conversion lets the main thread's load run, then goes on once it ended."""

    def __init__(self):
        self.converting, self.loaded = threading.Event(), threading.Event()

    def wait_for_the_load(self):
        self.converting.set()
        self.loaded.wait(SECONDS)


def level_loaded_during_a_save(loader, conversion):
    """Another thread saves the level, and its conversion of the entities (a component's
    dumpToDict, or a Python _updateEntityMetadata that stores its own forms) waits while the
    main thread loads the level from start to end. The save learns of the load: it raises
    RuntimeError and writes nothing, and the engine's conversion stores no entity forms, so
    the level is what the load made."""
    files = Levels()
    turns = Turns()

    class Waiting:
        def dumpToDict(self, level):
            turns.wait_for_the_load()
            return {}

    class OwnForms(Level):
        def _updateEntityMetadata(self):
            turns.wait_for_the_load()
            self.metadata["entities"] = [{"id": entity.id} for entity in self._entities]

    from quorvelin import _COMPONENTS
    _COMPONENTS["waiting"], _COMPONENTS[Waiting] = Waiting, "waiting"
    level = (OwnForms if conversion == "a Python override" else Level)(files.first)
    level._entities[0].addComponent(Waiting())
    out = files.path("never.lvl")
    save = Call(lambda: level.saveFile(out))
    until(turns.converting.is_set, "the save never converted the entities")
    statement = outcome(lambda: LOADED_MEANWHILE[loader](level, files))
    turns.loaded.set()
    saved = save.finish()
    reference = Level(files.first)
    LOADED_MEANWHILE[loader](reference, files)
    header = {key: value for key, value in level.metadata.items() if key != "entities"}
    report(save=saved, statement=statement, written=os.path.exists(out + ".json") or
           os.path.exists(out), header=header == {key: value for key, value in
                                                  reference.metadata.items() if key != "entities"},
           entries=level.metadata.get("entities") == reference.metadata.get("entities"),
           entities=[entity.id for entity in level._entities] ==
           [entity.id for entity in reference._entities])


def saves_during_a_load():
    """A load waits for its cells on a thread of its own: a save from another thread is
    refused, and so is the save that the level's own _loadAssets makes on the loading
    thread once the cells are in. The load builds every entity, and no backup is written."""
    files = Levels()
    extra = {"textures": ["wall.png"], "entities": [{"id": 5}, {"id": 6}]}
    piped = files.write("next.lvl", 6, 3, 4, extra, fifo=True)
    backup = files.path("backup.lvl")
    own = []

    class Backing(Level):
        armed = False

        def _loadAssets(self):
            if self.armed:
                own.append(outcome(lambda: self.saveFile(backup)))
            super()._loadAssets()

    level = Backing(files.first)
    level.armed = True
    load = Call(lambda: level.__init__(piped))
    load.sleeps_in("open")
    other = outcome(lambda: level.saveFile(files.path("other.lvl")))
    with open(piped, "wb") as pipe:
        pipe.write(files.cells(6, 3, 4))
    report(load=load.finish(), own=own, other=other, backup=os.path.exists(backup + ".json"),
           entities=[entity.id for entity in level._entities],
           entries=level.metadata["entities"] == extra["entities"])


def loads_in_turn(call):
    """__init__'s _loadFromFile (an override) falls back to a second file once the first is
    missing; while the second load waits for its cells, `call` on another thread is refused
    as during any load: the claim holds across the loads that __init__ runs in turn. The
    level ends as the same load of a plain copy of the pair."""
    files = Levels()
    extra = {"textures": ["wall.png"], "note": "fallback", "entities": [{"id": 5}]}
    copy = files.write("copy.lvl", 6, 3, 4, extra)
    piped = files.write("next.lvl", 6, 3, 4, extra, fifo=True)

    class FallingBack(Level):
        def _loadFromFile(self, filename):
            try:
                super()._loadFromFile(filename)
            except FileNotFoundError:
                super()._loadFromFile(piped)

    level = FallingBack(files.first)
    load = Call(lambda: level.__init__(files.path("missing.lvl")))
    load.sleeps_in("open")
    refused = outcome(lambda: DURING_A_LOAD[call][0](level, files))
    with open(piped, "wb") as pipe:
        pipe.write(files.cells(6, 3, 4))
    loaded = load.finish()
    reference = Level(copy)
    level.saveFile(files.path("loaded.lvl"))
    reference.saveFile(files.path("reference.lvl"))
    report(load=loaded, call=refused, expected=f"RuntimeError: {DURING_A_LOAD[call][1]}",
           whole=read_pair(files.path("loaded.lvl")) == read_pair(files.path("reference.lvl")))


def failed_reload(waits_for):
    """The main thread loads the level again from a pair whose cells, or one of whose
    textures, is a FIFO; while it waits there, another thread's save is refused, and then a
    signal whose handler raises ends the load. The level is as it was before the call: a
    save from another thread writes the pair saved before, which loads back."""
    files = Levels()
    if waits_for == "cells":
        piped = files.write("next.lvl", 6, 3, 4, {"note": "next", "entities": []}, fifo=True)
    else:
        os.mkfifo(files.path("pipe.png"))
        piped = files.write("next.lvl", 6, 3, 4, {"textures": ["wall.png", "pipe.png"]})
    level = Level(files.first)
    before = files.path("before.lvl")
    level.saveFile(before)

    def handle(number, frame):
        raise Interrupted

    signal.signal(signal.SIGALRM, handle)
    main = threading.main_thread()
    seen = {}

    def save_then_interrupt():
        try:
            until(lambda: sleeps_in(main.native_id, "open"), "the load never waited")
            seen["during"] = outcome(lambda: level.saveFile(files.path("during.lvl")))
        finally:
            signal.pthread_kill(main.ident, signal.SIGALRM)

    helper = threading.Thread(target=save_then_interrupt, daemon=True)
    helper.start()
    failed = outcome(lambda: level.__init__(piped))
    helper.join(SECONDS)
    after = files.path("after.lvl")
    saved = Call(lambda: level.saveFile(after)).finish()
    same = read_pair(after) == read_pair(before)
    # (Only the pair saved before: another may name the FIFO, whose load would wait for good.)
    report(failed=failed, saved=saved, same=same,
           reloaded=outcome(lambda: Level(after)) if same else "not tried", **seen)


# --- media ---------------------------------------------------------------------------------


def sound_plays(sound):
    sound.play().stop()
    return True


def music_plays(music):
    music.play()
    music.stop()
    return True


class Media:
    """One media class: its two files (`first`, `second`: a Font's are one file at two
    sizes), how an object loads one, and what an object shows of its load (its name with
    what its handle does)."""

    SIZES = {"first": 8, "second": 60, "other": 30}  # a Font's point size by its load

    def __init__(self, kind, folder):
        self.kind = kind
        if kind == "Texture":
            self.first = write_png(os.path.join(folder, "small.png"), 16, 16, [0xFF00FF00] * 256)
            self.second = write_png(os.path.join(folder, "large.png"), 70, 50, [0xFF0000FF] * 3500)
        elif kind == "Font":
            self.first = self.second = FONT_PATH
        else:
            self.first = write_wav(os.path.join(folder, "short.wav"), 0.05)
            self.second = write_wav(os.path.join(folder, "long.wav"), 0.2)

    def load(self, made, path, role):
        if self.kind == "Font":
            return made.__init__(path, self.SIZES[role])
        return made.__init__(path)

    def new(self, path, role):
        cls = {"Texture": Texture, "Font": Font, "Sound": Sound, "Music": Music}[self.kind]
        made = cls.__new__(cls)
        self.load(made, path, role)
        return made

    def shows(self, made, name):
        """What `made` shows, with `name` for its file name (a copy's name counts as the
        file's own)."""
        if self.kind == "Texture":
            return [name, list(made.getSize())]
        if self.kind == "Font":
            return [name, made.size, list(made.getRenderedTextSize("Hg"))]
        return [name, (sound_plays if self.kind == "Sound" else music_plays)(made)]


class Lease:
    """A write lease on a file: opening the file blocks until the lease is let go."""

    def __init__(self, path):
        signal.signal(signal.SIGIO, signal.SIG_IGN)  # how a break is told to the holder
        self.fd = os.open(path, os.O_RDONLY)
        fcntl.fcntl(self.fd, fcntl.F_SETLEASE, fcntl.F_WRLCK)

    def release(self):
        fcntl.fcntl(self.fd, fcntl.F_SETLEASE, fcntl.F_UNLCK)
        os.close(self.fd)


def copied(path, folder):
    target = os.path.join(folder, "leased" + os.path.splitext(path)[1])
    with open(path, "rb") as source, open(target, "wb") as copy:
        copy.write(source.read())
    return target


def media_failed_after_completed(kind):
    """One thread's load waits for a FIFO's writer; meanwhile another loads a file into the
    same object. The writer comes, the first load fails: the object stays the second."""
    folder = tempfile.mkdtemp()
    media = Media(kind, folder)
    made = media.new(media.first, "first")
    fifo = os.path.join(folder, "pipe" + os.path.splitext(media.first)[1])
    os.mkfifo(fifo)
    load = Call(lambda: media.load(made, fifo, "other"))
    load.sleeps_in("open")
    statement = outcome(lambda: media.load(made, media.second, "second"))
    os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))  # the waiting load is its reader
    failed = load.finish()
    report(first=failed, statement=statement, shows=media.shows(made, made.filename),
           expected=media.shows(media.new(media.second, "second"), media.second))


def media_concurrent_loads(kind):
    """One thread's load waits to open a file whose lease is held; meanwhile another loads
    another file into the same object. The lease goes, the first load ends last: the
    object is wholly the first load's."""
    folder = tempfile.mkdtemp()
    media = Media(kind, folder)
    made = media.new(media.first, "first")
    leased = copied(media.second, folder)
    try:
        lease = Lease(leased)
    except OSError as error:
        report(skip=f"no lease on {folder}: {error}")
        return
    first = Call(lambda: media.load(made, leased, "second"))
    first.sleeps_in("lease")
    statement = outcome(lambda: media.load(made, media.first, "first"))
    lease.release()
    loaded = first.finish()
    report(first=loaded, statement=statement, shows=media.shows(made, made.filename),
           expected=media.shows(media.new(media.second, "second"), leased))


# --- signals -------------------------------------------------------------------------------


class Interrupted(Exception):
    """What a raising handler raises."""


def interrupted_open(kind, handler):
    """The main thread opens a FIFO (a media file, or a level's cells); a signal comes while
    it waits for the writer. A handler that returns lets the wait go on until the writer
    comes; one that raises ends it with its exception."""
    folder = tempfile.mkdtemp()
    handled = threading.Event()

    def handle(number, frame):
        handled.set()
        if handler == "raises":
            raise Interrupted

    signal.signal(signal.SIGALRM, handle)
    if kind == "Level":
        files = Levels()
        path = files.write("piped.lvl", 2, 2, 1, {}, fifo=True)
        open_it = lambda: Level(path)  # noqa: E731
    else:
        media = Media(kind, folder)
        path = os.path.join(folder, "pipe" + os.path.splitext(media.first)[1])
        os.mkfifo(path)
        open_it = lambda: media.new(path, "first")  # noqa: E731
    main = threading.main_thread()
    seen = {}

    def signal_and_feed():
        try:
            until(lambda: sleeps_in(main.native_id, "open"), "the opening never waited")
            signal.pthread_kill(main.ident, signal.SIGALRM)
            until(handled.is_set, "the handler never ran")
            if handler == "raises":
                return
            until(lambda: sleeps_in(main.native_id, "open"), "the opening did not wait again")
            seen["waited again"] = True
            with open(path, "wb") as pipe:
                if kind == "Level":
                    pipe.write(Levels.cells(2, 2, 1))
        except TimeoutError as error:
            seen["helper"] = str(error)
            os.close(os.open(path, os.O_WRONLY | os.O_NONBLOCK))  # no waiting for ever

    helper = threading.Thread(target=signal_and_feed, daemon=True)
    helper.start()
    opened = outcome(open_it)
    helper.join(SECONDS)
    report(outcome=opened, handled=handled.is_set(), **seen)


def stalled_reader(path):
    """A FIFO whose reader reads 10 bytes and then never reads again."""
    os.mkfifo(path)

    def read():
        with open(path, "rb") as pipe:
            pipe.read(10)
            time.sleep(3600)
    threading.Thread(target=read, daemon=True).start()


SAVERS = {
    "Texture.saveFile": (noisy_texture, lambda texture, path: texture.saveFile(path)),
    "Level.saveFile": (large_level, lambda level, path: level.saveFile(path)),
}


def short_write(saver, handler):
    """The main thread saves into a FIFO whose reader stalls after 10 bytes, so the write
    is cut short by the one SIGINT that comes while it waits: the handler runs and what
    it raises ends the save, which leaves no file behind."""
    folder = tempfile.mkdtemp()
    made = SAVERS[saver][0](folder)
    path = os.path.join(folder, "out.lvl")
    stalled_reader(path)
    if handler == "raises":
        def handle(number, frame):
            raise Interrupted
        signal.signal(signal.SIGINT, handle)
    else:
        signal.signal(signal.SIGINT, signal.default_int_handler)
    main = threading.main_thread()

    def interrupt():
        until(lambda: sleeps_in(main.native_id, "write"), "the save never waited to write")
        signal.pthread_kill(main.ident, signal.SIGINT)  # once

    threading.Thread(target=interrupt, daemon=True).start()
    ended = outcome(lambda: SAVERS[saver][1](made, path))
    report(outcome=ended, left=sorted(set(os.listdir(folder)) - {"noise.png", "large.lvl",
                                                                  "large.lvl.json", "out.lvl"}))


# --- a save's copy, forks, saves' turns, quits' turns, text caps, links -----------------------
# The header copy runs no Python code; a fork's child is free of the claims and locks of
# the threads it does not have; two saves to one pair leave one whole; a quit goes ahead of
# the decodes that start while it waits; a text without a size is bounded in bytes; a save
# through a link that names nothing leaves no file when it fails.

import pathlib  # noqa: E402

from quorvelin import Engine, RaycastingRenderer, UITheme  # noqa: E402
from reliability import syscall_gate  # noqa: E402
from ui.themes import write_theme  # noqa: E402

# Subclasses of the classes of keys that JSON writes, each as it makes a key.
KEY_BASES = {"str": (str, "a"), "int": (int, 7), "float": (float, 7.5)}
# What a key's __hash__ does when the copy runs it.
COPY_HOOKS = {
    "empties the list that holds its dict": lambda level, victim: victim.clear(),
    "loads another header": lambda level, victim: level._loadMetadata(
        "x", '{"width": 2, "height": 1}'),
}


def header_copy(base, hook):
    """A save of a level whose header holds a key of a subclass whose __hash__ changes the
    level: the copy runs no such code, and the pair is the level as it was."""
    folder = tempfile.mkdtemp()
    level = Level(None)
    kind, value = KEY_BASES[base]
    ran = []

    class Key(kind):
        def __hash__(self):
            if ran:
                ran.append(hook)
                COPY_HOOKS[hook](level, victim)
            return kind.__hash__(self)

    victim = level.metadata["v"] = [{Key(value): 1}, [2]]
    ran.append("armed")
    path = os.path.join(folder, "copied.lvl")
    saved = outcome(lambda: level.saveFile(path))
    header, cells = read_pair(path)
    data = json.loads(header)
    report(save=saved, ran=len(ran) - 1, v=data["v"],
           whole=data["width"] * data["height"] * 7 == len(cells))


def gate_available():
    """Whether the kernel gate works on this machine; otherwise the case is skipped."""
    reason = syscall_gate.unavailable()
    if reason:
        report(skip=reason)
    return not reason


def settles_in_a_lock(call):
    """Until `call` has ended, or has slept in a lock's wait for a while without a break
    (it may sleep for the interpreter lock a moment on its way)."""
    calm, deadline = 0, time.monotonic() + 5
    while calm < 20 and not call.done.is_set() and time.monotonic() < deadline:
        time.sleep(0.005)
        calm = calm + 1 if call.thread and sleeps_in(call.thread, "lock") else 0


def forked(statement):
    """`statement()` run in a child forked from this process, with what it returns; "hung"
    when the child has not ended within a few seconds."""
    reader, writer = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(reader)
        try:
            text = json.dumps(statement())
        except BaseException as error:  # noqa: B902 (told to the parent)
            text = json.dumps(f"{type(error).__name__}: {error}")
        os.write(writer, text.encode())
        os._exit(0)
    os.close(writer)
    deadline = time.monotonic() + 10
    while os.waitpid(pid, os.WNOHANG) == (0, 0):
        if time.monotonic() > deadline:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            os.close(reader)
            return "hung"
        time.sleep(0.01)
    with os.fdopen(reader, "rb") as pipe:
        return json.loads(pipe.read() or b'"no answer"')


class Held:
    """A thread stopped inside one of the engine's calls, for as long as the case needs:
    `child` is what the forked child then runs, `parent` what this process runs meanwhile
    (None for nothing), `expected` the outcomes both must have."""

    def __init__(self, holder):
        self.folder = tempfile.mkdtemp()
        self.go, self.entered, self.armed, self.pid = threading.Event(), threading.Event(), False, \
            os.getpid()
        getattr(self, holder.replace(" ", "_").replace("'", ""))()

    def inside(self):
        """Where Python code of the held call waits, until the case ends (in this process,
        not in a child)."""
        if self.armed and os.getpid() == self.pid and not self.go.is_set():
            self.entered.set()
            self.go.wait(SECONDS)

    def hooked(self, call):
        self.armed = True
        self.call = Call(call)
        until(self.entered.is_set, "the call never reached its hook")

    def gated(self, call, name):
        self.gate = syscall_gate.Gate("pread", lambda nr, args: syscall_gate.path_of_fd(
            args[0]).endswith(name))
        self.call = Call(lambda: (self.gate.arm(), call()))
        until(self.gate.reached.is_set, f"the call never read {name}")
        self.go = self.gate.released

    def a_levels_load(self):
        files = Levels()
        piped = files.write("next.lvl", 6, 3, 4, {"note": "next"}, fifo=True)
        level = Level(files.first)
        self.call = Call(lambda: level.__init__(piped))
        self.call.sleeps_in("open")
        self.child = lambda: [outcome(lambda: level.__init__(files.other)),
                              outcome(lambda: level.saveFile(files.path("child.lvl")))]
        self.parent = lambda: outcome(lambda: level.saveFile(files.path("parent.lvl")))
        self.expected = (["returned", "returned"], "RuntimeError: saveFile() " + ELSEWHERE)
        self.finish = lambda: self.feed(piped, files.cells(6, 3, 4))

    def a_renderers_frame(self):
        held = self

        class HeldTarget(Texture):
            def getSize(self):
                held.inside()
                return Texture.getSize(self)

        renderer = RaycastingRenderer(HeldTarget(8, 8), None)
        self.hooked(renderer.render)
        self.child = lambda: outcome(renderer.render)
        self.parent = lambda: outcome(renderer.render)
        self.expected = ("returned", "RuntimeError: render() cannot start while this renderer "
                                     "is drawing a frame")

    def the_engines_frame(self):
        held = self

        class HeldEngine(Engine):
            def _ensureInit(self):
                held.inside()
                raise Interrupted

        self.hooked(HeldEngine().update)
        self.child = lambda: outcome(Engine().update)
        self.parent = lambda: outcome(Engine().update)
        self.expected = ('EngineException: EngineException("The engine is not initialized, '
                         'yet.Call init method first.")', "RuntimeError: update() cannot start "
                                                         "while another thread runs a frame")

    def a_decode(self):
        """A texture's decode holds the media libraries: the child's quit waits for no one."""
        png = write_png(os.path.join(self.folder, "decoded.png"), 16, 16, [0xFF00FF00] * 256)
        self.gated(lambda: Texture(png), "decoded.png")
        self.child = lambda: outcome(lambda: Engine().quit())
        self.parent, self.expected = None, ("returned", None)

    def a_fonts_opening(self):
        """A font's opening holds FreeType: the child opens another font."""
        copy = copied(FONT_PATH, self.folder)
        self.gated(lambda: Font(copy, 10), os.path.basename(copy))
        self.child = lambda: outcome(lambda: Font(FONT_PATH, 12))
        self.parent, self.expected = None, ("returned", None)

    def feed(self, path, content):
        with open(path, "wb") as pipe:
            pipe.write(content)

    def end(self):
        getattr(self, "finish", lambda: None)()
        self.go.set()
        return self.call.finish()


FORK_HOLDERS = ["a level's load", "a renderer's frame", "the engine's frame", "a decode",
                "a font's opening"]


def fork_while_held(holder):
    """Another thread is inside an engine call that claims its object or holds a lock; the
    main thread forks. The child, which has no such thread, is refused nothing and waits
    for nothing; the parent's claim holds on."""
    if holder in ("a decode", "a font's opening") and not gate_available():
        return
    held = Held(holder)
    child = forked(held.child)
    parent = held.parent() if held.parent else None
    report(child=child, parent=parent, expected=list(held.expected), held=held.end())


def fork_inside_a_frame():
    """The forking thread itself draws a frame: the child's render() is refused, as the
    parent's is."""
    seen = {}

    class ForkingTarget(Texture):
        def getSize(self):
            if "armed" in seen and "child" not in seen:
                seen["child"] = forked(lambda: outcome(renderer.render))
                seen["parent"] = outcome(renderer.render)
            return Texture.getSize(self)

    renderer = RaycastingRenderer(ForkingTarget(8, 8), None)
    seen["armed"] = True
    report(first=outcome(renderer.render), **seen)


def saves_to_one_pair():
    """One thread's save of a level is stopped in the kernel at the rename of its header,
    its cells renamed already; another thread saves another level to the same pair. The
    pair left is one level's whole: the second save waits for the first to end."""
    if not gate_available():
        return
    files = Levels()
    first, other = Level(files.first), Level(files.other)
    out = files.path("out.lvl")
    gate = syscall_gate.Gate("rename", lambda nr, args: syscall_gate.renamed_to(nr, args) == out +
                             ".json")
    stopped = Call(lambda: (gate.arm(), first.saveFile(out)))
    until(gate.reached.is_set, "the save never renamed its header")
    second = Call(lambda: other.saveFile(out))
    settles_in_a_lock(second)
    between = second.done.is_set()
    gate.release()
    outcomes = [stopped.finish(), second.finish()]
    for level, name in ((first, "first"), (other, "other")):
        level.saveFile(files.path(f"{name}-alone.lvl"))
    pair = read_pair(out)
    report(outcomes=outcomes, between=between,
           whole=pair in (read_pair(files.path("first-alone.lvl")),
                          read_pair(files.path("other-alone.lvl"))))


def decode_while_a_quit_waits():
    """A decode is stopped in the kernel at its first read, holding the media libraries;
    a quit waits for them; then another decode starts. It goes after the quit, not ahead
    of it: it waits until the first decode has ended and the quit has run."""
    if not gate_available():
        return
    held = Held("a decode")
    quit = Call(lambda: Engine().quit())
    settles_in_a_lock(quit)
    png = write_png(os.path.join(held.folder, "later.png"), 4, 4, [0xFF0000FF] * 16)
    later = Call(lambda: Texture(png))
    settles_in_a_lock(later)
    ahead = later.done.is_set()
    report(ahead=ahead, quit_before=quit.done.is_set(), held=held.end(), quit=quit.finish(),
           later=later.finish())


def decodes_side_by_side():
    """With no quit waiting, a decode goes on while another holds the media libraries."""
    if not gate_available():
        return
    held = Held("a decode")
    png = write_png(os.path.join(held.folder, "beside.png"), 4, 4, [0xFF0000FF] * 16)
    beside = Call(lambda: Texture(png))
    report(beside=beside.finish(), held=held.end())


# Sources without a size of texts over the bound in bytes but not in characters (3-byte
# characters), and at the bound.
TEXT_SIZES = {"over the bound": (64 << 20) + 3, "at the bound": 64 << 20}


def text_from_a_fifo(kind, size):
    """A level header or a theme read from a FIFO, padded with "€" (3 bytes in UTF-8) to
    `size` bytes or a little more."""
    folder = tempfile.mkdtemp()
    target = TEXT_SIZES[size]
    if kind == "header":
        text = json.dumps({"width": 1, "height": 1, "padding": ""})
        path = os.path.join(folder, "text.lvl")
        with open(path, "wb") as cells:
            cells.write(bytes(7))
        fifo = path + ".json"
    else:
        with open(write_theme(pathlib.Path(folder), padding=""), encoding="utf-8") as theme:
            text = theme.read()
        fifo = os.path.join(folder, "piped.json")
    pad = target - len(text.encode())
    text = text.replace('"padding": ""', '"padding": "' + "€" * (pad // 3) + "x" * (pad % 3) + '"')
    assert len(text.encode()) == target
    os.mkfifo(fifo)

    def feed():
        try:
            with open(fifo, "wb") as pipe:
                pipe.write(text.encode())
        except BrokenPipeError:  # the reader stopped at the bound
            pass

    threading.Thread(target=feed, daemon=True).start()
    loaded = outcome(lambda: Level(path) if kind == "header" else UITheme(fifo))
    report(loaded=loaded)


def save_through_a_dangling_link(fails):
    """A save whose header path is a link to a file that does not exist yet: it makes that
    file as it makes any other, by a rename, so a save that fails at its cell file (a
    folder) makes no file at all, and one that succeeds leaves the link with its file."""
    files = Levels()
    level = Level(files.first)
    out = files.path("linked.lvl")
    os.symlink("real.json", out + ".json")
    if fails:
        os.mkdir(out)
    saved = outcome(lambda: level.saveFile(out))
    report(saved=saved, link=os.path.islink(out + ".json"),
           made=os.path.exists(files.path("real.json")),
           left=sorted(name for name in os.listdir(files.folder) if name.endswith(".tmp")))
