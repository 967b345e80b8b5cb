// Operations that keep their work in progress in their object (a frame being drawn, a
// level being read) and call Python code on the way. That code may start the same
// operation on the same object again, and so may another thread while the first call
// waits in it; the second call would take over the state that the first is still using.
// Such an operation runs under an Exclusive, which refuses the second call instead.
//   py::Exclusive drawing(renderer->drawing, "render() cannot start while ...");
//   if (!drawing) return nullptr;
// An operation whose nested calls run whole inside the call that made them, but that
// must not run on two threads at once, runs under a ThreadExclusive instead.
//
// A claim names the thread that holds it, so that in the child of a fork, where only
// the forking thread runs, the claims of the other threads count as let go of: the
// child's calls are refused only by its own thread's (core/forks.hpp). Claims are read
// and written under the interpreter lock only.
#pragma once

#include "core/forks.hpp"

#include <Python.h>

namespace py {

// Which thread runs an operation, and how many calls deep (0: none runs it).
struct ThreadClaim {
    forks::Thread thread;
    unsigned depth = 0;

    // Whether a thread of this process runs the operation.
    bool held() const noexcept { return depth > 0 && thread.runs(); }
    // The operation's claim for the calling thread, one call deeper where it holds it
    // already.
    void take() noexcept {
        if (!held() || !thread.isCalling()) depth = 0; // a holder that is gone held nothing
        thread = forks::Thread::calling();
        ++depth;
    }
};

// Marks the operation as running for as long as it lives. When it is running already,
// on any thread, the mark stays with the call that set it, RuntimeError `message` is
// raised and the Exclusive converts to false.
class Exclusive {
  public:
    Exclusive(ThreadClaim& claim, const char* message) noexcept
        : claim_(claim), owner_(!claim.held()) {
        if (owner_)
            claim_.take();
        else
            PyErr_SetString(PyExc_RuntimeError, message);
    }
    ~Exclusive() {
        if (owner_) claim_.depth = 0;
    }
    Exclusive(const Exclusive&) = delete;
    Exclusive& operator=(const Exclusive&) = delete;

    explicit operator bool() const noexcept { return owner_; }

  private:
    ThreadClaim& claim_;
    bool owner_;
};

// Marks the operation as running on the calling thread for as long as it lives. The
// thread that runs it may start it again from inside (the calls nest); another thread
// meanwhile gets RuntimeError `message`, and the ThreadExclusive converts to false.
class ThreadExclusive {
  public:
    ThreadExclusive(ThreadClaim& claim, const char* message) noexcept
        : claim_(claim), owner_(!claim.held() || claim.thread.isCalling()) {
        if (!owner_) {
            PyErr_SetString(PyExc_RuntimeError, message);
            return;
        }
        claim_.take();
    }
    ~ThreadExclusive() {
        if (owner_) --claim_.depth;
    }
    ThreadExclusive(const ThreadExclusive&) = delete;
    ThreadExclusive& operator=(const ThreadExclusive&) = delete;

    explicit operator bool() const noexcept { return owner_; }

  private:
    ThreadClaim& claim_;
    bool owner_;
};

} // namespace py
