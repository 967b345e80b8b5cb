"""A gate in the kernel for the tests whose engine thread must stop at one exact system call
(the rename of a save's header, the first read of a decode) while other threads go on: the
thread lets the kernel hand its calls of a few kinds to a supervisor in this process
(seccomp's user notification), which lets each through at once unless it is the one the
test waits for, and lets that one through when the test says so. Imports nothing of the
engine, so that a child can use it before its import. Linux on x86-64 or arm64 only."""
import ctypes
import os
import platform
import threading

from reliability.waits import SECONDS

# The calls by name: their numbers, and the architecture's tag, by machine.
MACHINES = {
    "x86_64": (0xC000003E, {"rename": [82, 264, 316], "pread": [17]}),
    "aarch64": (0xC00000B7, {"rename": [38, 276], "pread": [67]}),
}
PR_SET_NO_NEW_PRIVS = 38
SYS_SECCOMP = {"x86_64": 317, "aarch64": 277}
SECCOMP_SET_MODE_FILTER = 1
SECCOMP_FILTER_FLAG_NEW_LISTENER = 1 << 3
RET_ALLOW, RET_USER_NOTIF = 0x7FFF0000, 0x7FC00000
NOTIF_RECV, NOTIF_SEND = 0xC0502100, 0xC0182101  # _IOWR('!', 0 / 1, the structs below)
FLAG_CONTINUE = 1

libc = ctypes.CDLL(None, use_errno=True)


class Filter(ctypes.Structure):
    _fields_ = [("code", ctypes.c_uint16), ("jt", ctypes.c_uint8), ("jf", ctypes.c_uint8),
                ("k", ctypes.c_uint32)]


class Program(ctypes.Structure):
    _fields_ = [("len", ctypes.c_ushort), ("filter", ctypes.POINTER(Filter))]


class Notice(ctypes.Structure):
    _fields_ = [("id", ctypes.c_uint64), ("pid", ctypes.c_uint32), ("flags", ctypes.c_uint32),
                ("nr", ctypes.c_int32), ("arch", ctypes.c_uint32), ("ip", ctypes.c_uint64),
                ("args", ctypes.c_uint64 * 6)]


class Answer(ctypes.Structure):
    _fields_ = [("id", ctypes.c_uint64), ("val", ctypes.c_int64), ("error", ctypes.c_int32),
                ("flags", ctypes.c_uint32)]


def unavailable():
    """Why the gate cannot work here, or None: tried on a thread of its own, which ends."""
    if platform.machine() not in MACHINES:
        return f"no system call numbers for {platform.machine()}"
    failed = []

    def probe():
        try:
            os.close(install("pread"))
        except OSError as error:
            failed.append(f"no seccomp user notification here: {error}")

    thread = threading.Thread(target=probe)
    thread.start()
    thread.join()
    return failed[0] if failed else None


def install(kind):
    """The filter of `kind` on the calling thread; the listener's descriptor."""
    if libc.prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "no_new_privs")
    code = program(kind)
    prog = Program(len(code), ctypes.cast(code, ctypes.POINTER(Filter)))
    fd = libc.syscall(SYS_SECCOMP[platform.machine()], SECCOMP_SET_MODE_FILTER,
                      SECCOMP_FILTER_FLAG_NEW_LISTENER, ctypes.byref(prog))
    if fd < 0:
        raise OSError(ctypes.get_errno(), "seccomp")
    return fd


def program(kind):
    arch, calls = MACHINES[platform.machine()]
    numbers = calls[kind]
    code = [Filter(0x20, 0, 0, 4),  # the architecture
            Filter(0x15, 0, len(numbers) + 1, arch),  # another one: allowed
            Filter(0x20, 0, 0, 0)]  # the call's number
    for index, number in enumerate(numbers):
        code.append(Filter(0x15, len(numbers) - index, 0, number))  # to the notification
    code += [Filter(0x06, 0, 0, RET_ALLOW), Filter(0x06, 0, 0, RET_USER_NOTIF)]
    return (Filter * len(code))(*code)


class Gate:
    """Installed by `arm()` on the calling thread for calls of `kind` ("rename", "pread"):
    each call is let through, but the first for which `held(number, arguments)` is true,
    which waits until `release()`. `reached` is set once that call waits."""

    def __init__(self, kind, held):
        self.kind, self.held = kind, held
        self.reached, self.released = threading.Event(), threading.Event()
        self.listener = None
        self.error = None

    def arm(self):
        """On the thread to stop: from now on its calls of the kind go through the gate."""
        self.listener = install(self.kind)
        threading.Thread(target=self.supervise, daemon=True).start()

    def supervise(self):
        waiting = True
        while True:
            notice = Notice()  # the kernel wants it zeroed
            if libc.ioctl(self.listener, NOTIF_RECV, ctypes.byref(notice)) != 0:
                if ctypes.get_errno() == 4:  # EINTR
                    continue
                return
            if waiting and self.held(notice.nr, list(notice.args)):
                waiting = False
                self.reached.set()
                self.released.wait(SECONDS * 2)
            answer = Answer(notice.id, 0, 0, FLAG_CONTINUE)
            libc.ioctl(self.listener, NOTIF_SEND, ctypes.byref(answer))

    def release(self):
        self.released.set()


def path_at(address):
    """The path that a call's argument points to, in this process's memory."""
    return ctypes.string_at(address).decode(errors="surrogateescape")


def renamed_to(number, arguments):
    """The new name of a rename call (rename, or renameat and renameat2 with folders)."""
    plain = MACHINES[platform.machine()][1]["rename"][0] if platform.machine() == "x86_64" else None
    return path_at(arguments[1] if number == plain else arguments[3])


def path_of_fd(fd):
    try:
        return os.readlink(f"/proc/self/fd/{fd}")
    except OSError:
        return ""
