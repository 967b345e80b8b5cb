// What a fork leaves of the threads' marks and of the process's locks: in the child, the
// marks and holds of the threads that did not fork count as gone, the forking thread's
// stay. Each child reports by its exit status; a child that waits for a lock for good is
// ended by its alarm, which fails the test.
#include "check.hpp"
#include "core/forks.hpp"
#include "core/processLock.hpp"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs `inChild` (true for success) in a forked child and tells how it ended.
template <class Body> bool inForkedChild(Body inChild) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(10); // a wait for good ends here
        ::_exit(inChild() ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// `body()` run while another thread holds what `take()` gives it; its result.
template <class Take, class Body> bool whileHeld(Take take, Body body) {
    std::atomic<bool> taken{false}, release{false};
    std::thread holder([&] {
        [[maybe_unused]] auto hold = take();
        taken = true;
        while (!release)
            std::this_thread::yield();
    });
    while (!taken)
        std::this_thread::yield();
    bool result = body();
    release = true;
    holder.join();
    return result;
}

} // namespace

NATIVE_TEST(theForkingThreadAloneRunsInTheChild) {
    forks::Thread main = forks::Thread::calling();
    CHECK(main.runs() && main.isCalling() && !forks::Thread().runs());
    forks::Thread other;
    auto markedBy = [&] {
        other = forks::Thread::calling();
        return 0;
    };
    CHECK(whileHeld(markedBy, [&] {
        bool there = other.runs() && !other.isCalling();
        return there && inForkedChild([&] {
                   // A thread started in the child forks again: it alone runs in the grandchild,
                   // though it may have the id of a thread of the parent.
                   forks::Thread born;
                   bool grandchild = false;
                   std::thread([&] {
                       born = forks::Thread::calling();
                       grandchild = inForkedChild([&] {
                           return born.isCalling() && !main.runs() && !other.runs() &&
                                  forks::Thread::calling().isCalling();
                       });
                   }).join();
                   return main.isCalling() && !other.runs() && grandchild;
               });
    }));
    CHECK(main.isCalling());
}

NATIVE_TEST(aChildTakesALockThatOtherThreadsHeld) {
    ProcessLock& lock = *new ProcessLock; // as the engine's: never destroyed
    auto takesBoth = [&] {
        return inForkedChild([&] {
            { std::unique_lock alone(lock); }
            std::shared_lock again(lock);
            return true;
        });
    };
    CHECK(whileHeld([&] { return std::unique_lock(lock); }, takesBoth));
    CHECK(whileHeld([&] { return std::shared_lock(lock); }, takesBoth));
    // A thread waits to hold it alone behind a shared holder, so new shared holders wait
    // behind it: not in the child, which has neither.
    std::thread waiting;
    CHECK(whileHeld([&] { return std::shared_lock(lock); },
                    [&] {
                        waiting = std::thread([&] { std::unique_lock alone(lock); });
                        return takesBoth();
                    }));
    waiting.join();
    std::unique_lock free(lock); // the parent's holds end as ever
}
