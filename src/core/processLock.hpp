// A lock that the threads of the process share: several hold it together (shared), or
// one alone (exclusive), and a thread that asks for it alone goes ahead of every shared
// holder that asks after it, so that a stream of shared holders, each starting before
// the last has ended, never keeps it from a thread that waits for it alone.
//
// A fork leaves the child with copies of the holds and waits of the other threads, which
// do not exist there and would never let go: in the child, the lock is free and no
// thread waits for it. Its holders hold it across library calls and file operations only
// (never across Python code, which could fork), so the thread that forks holds none.
// It serves as std::mutex and std::shared_mutex do:
//   std::shared_lock decoding(mediaLibraries());   std::unique_lock quitting(mediaLibraries());
// No Python, no SDL.
#pragma once

#include <condition_variable>
#include <mutex>

class ProcessLock {
  public:
    ProcessLock();
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;

    void lock();
    void unlock();
    void lock_shared();
    void unlock_shared();

  private:
    friend struct ProcessLocks;
    void forgetOtherThreads() noexcept;

    std::mutex mutex_; // over the counts below
    std::condition_variable changed_;
    long shared_ = 0;             // shared holders
    bool alone_ = false;          // held by one thread alone
    long waitingAlone_ = 0;       // threads waiting to hold it alone
    ProcessLock* next_ = nullptr; // the lock made before it, for the child of a fork
};
