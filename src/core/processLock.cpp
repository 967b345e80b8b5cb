// The shared lock of processLock.hpp, and what a fork leaves of it.
#include "core/processLock.hpp"

#include <atomic>
#include <new>
#include <pthread.h>

// Every lock of the process, the last made first; they are never destroyed.
struct ProcessLocks {
    static std::atomic<ProcessLock*>& last() {
        static std::atomic<ProcessLock*> made{nullptr};
        return made;
    }

    static void add(ProcessLock* lock) {
        static const int watching = pthread_atfork(nullptr, nullptr, inTheChild);
        (void)watching;
        ProcessLock* before = last().load();
        do
            lock->next_ = before;
        while (!last().compare_exchange_weak(before, lock));
    }

    static void inTheChild() {
        for (ProcessLock* lock = last().load(); lock; lock = lock->next_)
            lock->forgetOtherThreads();
    }
};

ProcessLock::ProcessLock() {
    ProcessLocks::add(this);
}

void ProcessLock::lock() {
    std::unique_lock counts(mutex_);
    ++waitingAlone_;
    changed_.wait(counts, [this] { return !alone_ && shared_ == 0; });
    --waitingAlone_;
    alone_ = true;
}

void ProcessLock::unlock() {
    {
        std::lock_guard counts(mutex_);
        alone_ = false;
    }
    changed_.notify_all();
}

void ProcessLock::lock_shared() {
    std::unique_lock counts(mutex_);
    changed_.wait(counts, [this] { return !alone_ && waitingAlone_ == 0; });
    ++shared_;
}

void ProcessLock::unlock_shared() {
    bool last;
    {
        std::lock_guard counts(mutex_);
        last = --shared_ == 0;
    }
    if (last) changed_.notify_all();
}

// The child's one thread runs this before anything else, so nothing else uses the lock;
// its mutex and condition may be in the state that a thread of the parent left them in
// the middle of a call, so they are made anew rather than unlocked.
void ProcessLock::forgetOtherThreads() noexcept {
    new (&mutex_) std::mutex;
    new (&changed_) std::condition_variable;
    shared_ = 0;
    alone_ = false;
    waitingAlone_ = 0;
}
