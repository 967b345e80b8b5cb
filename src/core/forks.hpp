// Which threads a fork leaves: the child process runs on a copy of the thread that forked
// and no other, though everything the others had marked as theirs (a claim on an object,
// a held lock) is copied with the memory. Marks that name their thread by a Thread are
// read through it, so that in a child the marks of threads that do not exist there count
// as gone, and only those of the forking thread stay:
//   claim.thread = forks::Thread::calling();  ...  if (claim.thread.runs()) refuse();
// No Python, no SDL.
#pragma once

#include <cstdint>

namespace forks {

// A thread of the process at the moment it was taken, or none.
class Thread {
  public:
    Thread() = default; // none: it runs nowhere

    static Thread calling() noexcept;

    // Whether the thread exists in this process: it has not ended (a mark that the thread
    // lets go of before it ends is left to its holder), and no fork since has left it
    // behind in the parent.
    bool runs() const noexcept;
    // Whether it is the calling thread.
    bool isCalling() const noexcept;

  private:
    uintptr_t id_ = 0;        // pthread_self(): another thread's, once this one has ended
    uint64_t generation_ = 0; // forks in the process's line before the moment it was taken
};

} // namespace forks
