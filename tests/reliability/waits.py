"""Threads seen sleeping in the kernel, for the tests whose gates wait until the engine's
thread really waits in a system call (its wchan in /proc), and calls made on threads of
their own. Imports nothing of the engine, so that a child can use it before its import."""
import json
import threading
import time

# What a thread sleeps in, by its wchan: the kernel's names differ between versions.
WAITS = {
    "open": {"wait_for_partner"},  # opening a FIFO whose other end has not come
    "read": {"pipe_read", "anon_pipe_read"},
    "write": {"pipe_write", "anon_pipe_write"},
    "lease": {"__break_lease"},  # opening a file whose lease another holds
    "lock": {"futex_wait_queue", "futex_wait_queue_me", "futex_do_wait"},  # a mutex's wait
}
SECONDS = 20


def report(**seen):
    print(json.dumps(seen), flush=True)


def sleeps_in(thread, wait):
    try:
        with open(f"/proc/self/task/{thread}/wchan") as wchan:
            return wchan.read() in WAITS[wait]
    except FileNotFoundError:  # the thread has ended
        return False


def until(condition, what):
    deadline = time.monotonic() + SECONDS
    while not condition():
        if time.monotonic() > deadline:
            raise TimeoutError(what)
        time.sleep(0.002)


def outcome(call):
    try:
        call()
        return "returned"
    except BaseException as error:  # noqa: B902 (reported to the test: Ctrl-C too)
        return f"{type(error).__name__}: {error}"


class Call:
    """`call()` made on a thread of its own; `outcome` says how it ended."""

    def __init__(self, call):
        self.thread, self.outcome, self.done = None, None, threading.Event()

        def run():
            self.thread = threading.get_native_id()
            self.outcome = outcome(call)
            self.done.set()
        threading.Thread(target=run, daemon=True).start()

    def sleeps_in(self, wait):
        until(lambda: self.thread and sleeps_in(self.thread, wait), f"the call never slept in {wait}")

    def finish(self):
        if not self.done.wait(SECONDS):
            raise TimeoutError("the call did not end")
        return self.outcome


