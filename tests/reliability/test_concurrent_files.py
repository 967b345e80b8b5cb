"""Loads and saves that wait for a file without the interpreter lock, while another thread
works on the same object: a save writes the object as it was before, a load is refused a
second time or installed whole, a failed load leaves the object as it was, and a signal
that comes during the wait runs its handlers, whose exception alone ends the wait. Each
case runs in a child process with a timeout (see concurrent_files); the engine's thread
is seen sleeping in the kernel, on the FIFO or the lease, before the other thread's one
statement runs."""
import json
import os
import textwrap

import pytest

from . import concurrent_files

SECONDS = 60


def run_case(child, call, env=None):
    result = child(f"""
        import sys
        sys.path.insert(0, {concurrent_files.TESTS!r})
        from reliability import concurrent_files
        concurrent_files.{call}
    """, env=env, timeout=SECONDS)
    assert result.returncode == 0 and result.stdout, result.stderr[-4000:]
    seen = json.loads(result.stdout.splitlines()[-1])
    if "skip" in seen:
        pytest.skip(seen["skip"])
    return seen


@pytest.mark.parametrize("piped", ["header", "cells"])
@pytest.mark.parametrize("writer", concurrent_files.LEVEL_WRITERS)
def test_a_level_saves_as_it_was_before_another_threads_statement(child, writer, piped):
    seen = run_case(child, f"level_save({writer!r}, {piped!r})")
    assert (seen["save"], seen["statement"], seen["kept"]) == ("returned", "returned", True)
    assert seen["changed"] == concurrent_files.LEVEL_WRITERS[writer][1]  # the statement ran


@pytest.mark.parametrize("call", concurrent_files.DURING_A_LOAD)
@pytest.mark.parametrize("loader", concurrent_files.LEVEL_LOADERS)
def test_a_level_that_another_thread_loads_refuses_loads_and_saves(child, loader, call):
    seen = run_case(child, f"level_load({loader!r}, {call!r})")
    assert seen["call"] == seen["expected"]
    assert (seen["load"], seen["whole"], seen["never"]) == ("returned", True, False)


@pytest.mark.parametrize("call", concurrent_files.DURING_A_LOAD)
def test_a_loading_step_on_its_own_refuses_as_a_load_does(child, call):
    seen = run_case(child, f"level_step({call!r})")
    assert seen["call"] == seen["expected"]
    assert seen["step"].startswith("OSError: Unable to load image file")
    assert seen["again"] == "returned"  # the claim went with the step


def test_a_save_is_refused_once_another_thread_has_begun_to_load(child):
    seen = run_case(child, "level_save_during_a_load()")
    assert seen["save"] == "RuntimeError: _updateEntityMetadata() cannot start while another " \
                           "thread loads this level"
    assert (seen["load"], seen["never"]) == ("returned", False)
    assert (seen["header"], seen["entities"]) == (["height", "note", "width"], 0)  # the load's


# --- the load claim: a load run whole during a save's conversion, saves during the
# level's own load, loads in turn within one __init__, a failed __init__ ------------------

CANNOT_FINISH = "cannot finish: this level was loaded while its entities were converted"


@pytest.mark.parametrize("conversion, refusing", [
    ("the engine's", "_updateEntityMetadata"),
    ("a Python override", "saveFile"),  # the save itself asks before it writes
])
@pytest.mark.parametrize("loader", concurrent_files.LOADED_MEANWHILE)
def test_a_save_is_refused_when_a_load_ran_whole_during_its_conversion(child, loader, conversion,
                                                                      refusing):
    seen = run_case(child, f"level_loaded_during_a_save({loader!r}, {conversion!r})")
    assert seen["statement"] == "returned"
    assert seen["save"] == f"RuntimeError: {refusing}() {CANNOT_FINISH}"
    assert not seen["written"]
    assert seen["header"] and seen["entities"]  # the load's, whole
    if conversion == "the engine's":
        assert seen["entries"]  # no forms stored (an override stores its own, unasked)


def test_saves_during_a_load_are_refused_on_every_thread(child):
    seen = run_case(child, "saves_during_a_load()")
    assert seen["load"] == "returned"
    assert (seen["entities"], seen["entries"], seen["backup"]) == ([5, 6], True, False)
    assert seen["own"] == [f"RuntimeError: saveFile() {concurrent_files.LOADING}"]
    assert seen["other"] == f"RuntimeError: saveFile() {concurrent_files.ELSEWHERE}"


@pytest.mark.parametrize("call", concurrent_files.DURING_A_LOAD)
def test_the_claim_holds_across_the_loads_an_init_runs_in_turn(child, call):
    seen = run_case(child, f"loads_in_turn({call!r})")
    assert seen["call"] == seen["expected"]
    assert (seen["load"], seen["whole"]) == ("returned", True)


@pytest.mark.parametrize("waits_for", ["cells", "a texture"])
def test_a_reload_that_a_signal_ends_leaves_the_level_as_it_was(child, waits_for):
    seen = run_case(child, f"failed_reload({waits_for!r})")
    assert seen["failed"] == "Interrupted: "
    assert seen["during"] == f"RuntimeError: saveFile() {concurrent_files.ELSEWHERE}"
    assert (seen["saved"], seen["same"], seen["reloaded"]) == ("returned", True, "returned")


MEDIA = ["Texture", "Font", "Sound", "Music"]


@pytest.mark.parametrize("kind", MEDIA)
def test_a_failed_load_leaves_the_load_that_completed_meanwhile(child, kind):
    seen = run_case(child, f"media_failed_after_completed({kind!r})")
    assert seen["first"].startswith("OSError: Unable to load") and seen["statement"] == "returned"
    assert seen["shows"] == seen["expected"]


@pytest.mark.parametrize("kind", MEDIA)
def test_two_threads_loads_leave_one_whole(child, kind):
    seen = run_case(child, f"media_concurrent_loads({kind!r})")
    assert (seen["first"], seen["statement"]) == ("returned", "returned")
    assert seen["shows"] == seen["expected"]  # the load that ended last, name and handle


@pytest.mark.parametrize("handler", ["returns", "raises"])
@pytest.mark.parametrize("kind", MEDIA + ["Level"])
def test_a_signal_during_an_opening_runs_its_handler(child, kind, handler):
    seen = run_case(child, f"interrupted_open({kind!r}, {handler!r})")
    assert seen["handled"] and "helper" not in seen
    if handler == "raises":
        assert seen["outcome"] == "Interrupted: "
    elif kind == "Level":
        assert seen["outcome"] == "returned" and seen["waited again"]
    else:  # the wait went on to its writer, whose FIFO has no size: refused as such
        assert seen["waited again"] and seen["outcome"].startswith("OSError: Unable to load")
        assert "Interrupted system call" not in seen["outcome"]


@pytest.mark.parametrize("handler", ["default", "raises"])
@pytest.mark.parametrize("saver", concurrent_files.SAVERS)
def test_one_ctrl_c_ends_a_save_whose_write_was_cut_short(child, saver, handler):
    seen = run_case(child, f"short_write({saver!r}, {handler!r})")
    assert seen["outcome"] == ("KeyboardInterrupt: " if handler == "default" else "Interrupted: ")
    assert seen["left"] == []  # no temporary file, no header


def test_a_quit_waits_for_the_media_libraries_without_the_lock(child, tmp_path):
    """SDL's start, at import, holds the media libraries while it opens the audio device: a
    FIFO here (SDL's disk driver writes the sound into a file). A quit meanwhile waits for
    that start without the interpreter lock: the main thread runs on, and is the FIFO's
    reader."""
    fifo = tmp_path / "audio.raw"
    os.mkfifo(fifo)
    code = textwrap.dedent(f"""
        import sys, threading, time
        sys.path.insert(0, {concurrent_files.TESTS!r})
        from reliability.waits import Call, report, sleeps_in, until
    """) + textwrap.dedent("""
        starting = {}

        def start():
            starting["thread"] = threading.get_native_id()
            import quorvelin  # noqa: F401

        threading.Thread(target=start, daemon=True).start()
        until(lambda: starting and sleeps_in(starting["thread"], "open"), "SDL opened no device")
        module = sys.modules["quorvelin"]  # its classes come before SDL's start
        quit = Call(lambda: module.Engine().quit())
        calm, deadline = 0, time.monotonic() + 5  # (a kernel that names the wait otherwise)
        while calm < 20 and time.monotonic() < deadline:
            time.sleep(0.005)  # the lock is free to take meanwhile: the quit sleeps in its wait
            calm = calm + 1 if quit.thread and sleeps_in(quit.thread, "lock") else 0
        threading.Thread(target=lambda: open(FIFO, "rb").read(), daemon=True).start()
        report(quit=quit.finish())
    """).replace("FIFO", repr(str(fifo)))
    result = child(code, env={"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": str(fifo)},
                   timeout=SECONDS)
    assert result.returncode == 0, result.stderr[-4000:]
    assert json.loads(result.stdout.splitlines()[-1]) == {"quit": "returned"}


# --- a save's copy, forks, saves' turns, quits' turns, text caps, links -----------------------
# (see the block of the same name in concurrent_files)


@pytest.mark.parametrize("hook", concurrent_files.COPY_HOOKS)
@pytest.mark.parametrize("base", concurrent_files.KEY_BASES)
def test_the_copy_of_a_header_runs_no_python_code(child, base, hook):
    seen = run_case(child, f"header_copy({base!r}, {hook!r})")
    assert (seen["save"], seen["ran"], seen["whole"]) == ("returned", 0, True)
    key = json.dumps(concurrent_files.KEY_BASES[base][1]).strip('"')
    assert seen["v"] == [{key: 1}, [2]]  # as json writes the key


@pytest.mark.parametrize("holder", concurrent_files.FORK_HOLDERS)
def test_a_forked_child_is_free_of_the_other_threads_claims_and_locks(child, holder):
    seen = run_case(child, f"fork_while_held({holder!r})")
    assert [seen["child"], seen["parent"]] == seen["expected"]
    assert seen["held"] in ("returned", "Interrupted: ")  # the held call ended in the parent


def test_a_forked_child_keeps_the_forking_threads_own_claims(child):
    seen = run_case(child, "fork_inside_a_frame()")
    busy = "RuntimeError: render() cannot start while this renderer is drawing a frame"
    assert (seen["first"], seen["child"], seen["parent"]) == ("returned", busy, busy)


def test_two_saves_to_one_pair_leave_one_level_whole(child):
    seen = run_case(child, "saves_to_one_pair()")
    assert seen["outcomes"] == ["returned", "returned"]
    assert (seen["between"], seen["whole"]) == (False, True)


def test_a_decode_that_starts_while_a_quit_waits_goes_after_it(child):
    seen = run_case(child, "decode_while_a_quit_waits()")
    assert (seen["ahead"], seen["quit_before"]) == (False, False)
    assert (seen["held"], seen["quit"], seen["later"]) == ("returned", "returned", "returned")


def test_decodes_run_side_by_side_while_no_quit_waits(child):
    seen = run_case(child, "decodes_side_by_side()")
    assert (seen["beside"], seen["held"]) == ("returned", "returned")


@pytest.mark.parametrize("size", concurrent_files.TEXT_SIZES)
@pytest.mark.parametrize("kind", ["header", "theme"])
def test_a_text_without_a_size_is_bounded_in_bytes(child, kind, size):
    seen = run_case(child, f"text_from_a_fifo({kind!r}, {size!r})")
    if size == "at the bound":
        assert seen["loaded"] == "returned"
    elif kind == "header":
        assert seen["loaded"].startswith("LevelFormatException") and \
            "The JSON header from a source without a size is larger than 64 MiB" in seen["loaded"]
    else:
        assert seen["loaded"].startswith("OSError: [Errno 27] File too large: a theme from a "
                                         "source without a size is read to 64 MiB at most")


@pytest.mark.parametrize("fails", [True, False])
def test_a_save_through_a_link_to_nothing_makes_its_file_by_a_rename(child, fails):
    seen = run_case(child, f"save_through_a_dangling_link({fails!r})")
    assert seen["link"] and seen["left"] == []
    if fails:
        assert seen["saved"].startswith("IsADirectoryError") and not seen["made"]
    else:
        assert seen["saved"] == "returned" and seen["made"]
