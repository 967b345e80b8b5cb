"""Every loader and saver against file-system objects that are not plain files: a
directory, endless devices, a file whose reads fail, FIFOs whose other end is a thread
of the same process, an unreadable file or folder, a symlink loop and a very long name.
Each operation runs its cases in a child process with a timeout and a limited address
space (see hostile_files); each call returns or raises its documented error within
seconds."""
import json
import os
import pwd
import stat
import tempfile

import pytest

from . import hostile_files

SECONDS = 10  # far beyond any case: none waits for anything but its pipe's other end


def run_table(child, folder, operation, permissions=False, user=None):
    # The child becomes `user` once it has imported what it runs: the interpreter's own
    # files may lie where only their owner reaches.
    become = f"os.setgroups([]); os.setgid({user.pw_gid}); os.setuid({user.pw_uid})" if user else ""
    result = child(f"""
        import os
        import sys
        sys.path.insert(0, {hostile_files.TESTS!r})
        from reliability import hostile_files
        hostile_files.limit_address_space()
        {become}
        hostile_files.main({operation!r}, {str(folder)!r}, {permissions!r})
    """, timeout=120)
    lines = result.stdout.splitlines()
    started = [line[len("START "):] for line in lines if line.startswith("START ")]
    assert result.returncode == 0 and lines and lines[-1] == "DONE", \
        f"died in {started[-1] if started else 'the set-up'!r} (exit {result.returncode}):\n" \
        f"{result.stderr[-4000:]}"
    cases = [json.loads(line) for line in lines if line.startswith("{")]
    assert [case["source"] for case in cases] == list(hostile_files.sources(operation, permissions))
    faults = [case for case in cases
              if case["outcome"].startswith("UNDOCUMENTED") or case["seconds"] > SECONDS]
    assert faults == []
    return {case["source"]: case["outcome"] for case in cases}


@pytest.mark.parametrize("operation", hostile_files.OPERATIONS)
def test_unusual_files(child, tmp_path, operation):
    outcomes = run_table(child, tmp_path, operation)
    if operation.endswith("saveFile") or operation.endswith("saveScreenshot"):
        assert outcomes["/dev/full"] != "returned"  # a failed write is reported
    elif operation != "Engine.setWindowIcon" and operation != "Level, its cells":
        assert set(outcomes.values()) & {"returned"} == set()  # none of them is a file of its kind
    if operation in ("Level, its header", "UITheme"):  # text without a size: read to a bound
        for endless in ("/dev/zero", "a FIFO with an endless writer"):
            assert "a source without a size" in outcomes[endless] and "64 MiB" in outcomes[endless]


def test_a_regular_file_is_read_whole_whatever_its_size(child, tmp_path):
    """A level header or a theme larger than the bound of sources without a size loads:
    the engine reads back a level it saved with such a header."""
    result = child(f"""
        import json, os, sys
        sys.path.insert(0, {hostile_files.TESTS!r})
        from quorvelin import Level, UITheme
        from ui.themes import write_theme
        import pathlib
        folder = {str(tmp_path)!r}
        padding = "x" * ((64 << 20) + 1)
        with open(os.path.join(folder, "small.lvl.json"), "w") as header:
            json.dump({{"width": 1, "height": 1}}, header)
        with open(os.path.join(folder, "small.lvl"), "wb") as cells:
            cells.write(bytes(7))
        level = Level(os.path.join(folder, "small.lvl"))
        level.metadata["padding"] = padding
        level.saveFile(os.path.join(folder, "large.lvl"))
        print(os.path.getsize(os.path.join(folder, "large.lvl.json")) > (64 << 20))
        print(Level(os.path.join(folder, "large.lvl")).metadata["padding"] == padding)
        theme = write_theme(pathlib.Path(folder), padding=padding)
        print(UITheme(theme).getIntColor("background") != 0)
    """, timeout=120)
    assert result.returncode == 0, result.stderr[-4000:]
    assert result.stdout.split()[-3:] == ["True", "True", "True"]


def unprivileged_user():
    """Whom the cases of permissions run as: this user, or for root, whom no permission
    refuses, the system's `nobody`."""
    if os.geteuid() != 0:
        return None
    try:
        return pwd.getpwnam("nobody")
    except KeyError:
        pytest.skip("run by root, with no unprivileged user to run the cases as")


def reaches(user, folder):
    """Whether `user` may pass through every folder above `folder` (a root folder closed
    to others, as a chroot made by mktemp has, keeps it from every path)."""
    above = os.path.dirname(folder)
    while True:
        status = os.stat(above)
        search = (stat.S_IXUSR if status.st_uid == user.pw_uid else
                  stat.S_IXGRP if status.st_gid == user.pw_gid else stat.S_IXOTH)
        if not status.st_mode & search:
            return False
        if above == os.path.dirname(above):
            return True
        above = os.path.dirname(above)


@pytest.mark.parametrize("operation", hostile_files.OPERATIONS)
def test_files_that_permissions_refuse(child, operation):
    user = unprivileged_user()
    # A folder of the user's own that it can reach (root's temporary folders it cannot).
    with tempfile.TemporaryDirectory() as folder:
        if user:
            os.chown(folder, user.pw_uid, user.pw_gid)
            if not reaches(user, folder):
                pytest.skip(f"{user.pw_name} cannot reach a folder of its own here ({folder})")
        outcomes = run_table(child, folder, operation, permissions=True, user=user)
    assert "returned" not in outcomes.values() or operation == "Engine.setWindowIcon"


@pytest.mark.parametrize("operation", hostile_files.STALLED)
def test_ctrl_c_ends_a_wait_for_a_pipe(child, tmp_path, operation):
    """A FIFO whose other end never reads or writes again: Ctrl-C ends the wait, as it
    ends the host's open() and read(); without it the process would wait for good."""
    result = child(f"""
        import sys
        sys.path.insert(0, {hostile_files.TESTS!r})
        from reliability import hostile_files
        hostile_files.interrupt({operation!r}, {str(tmp_path)!r})
    """, timeout=60)
    assert result.stdout.split() == ["interrupted"], result.stderr[-4000:]
