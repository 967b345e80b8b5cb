// The forks of the process's line and the one thread that each left, of forks.hpp.
#include "core/forks.hpp"

#include <atomic>
#include <pthread.h>

namespace forks {

namespace {

uintptr_t callingId() noexcept {
    return reinterpret_cast<uintptr_t>(reinterpret_cast<void*>(pthread_self()));
}

// Forks in the process's line (this process counts those of its parents); the thread that
// made the last one, which is the one thread of this process that existed before it; and
// the first generation in which that thread existed. Written only in a child, before
// anything else runs there.
std::atomic<uint64_t> generation{0};
std::atomic<uintptr_t> survivor{0};
std::atomic<uint64_t> survivorSince{0};

void inTheChild() {
    uintptr_t forking = callingId();
    uint64_t before = generation.load(std::memory_order_relaxed);
    // A forking thread that is not the last survivor was started in this generation. (One
    // that took over the survivor's id after its end holds no mark of the survivor's: a
    // mark is let go of before its thread ends.)
    if (forking != survivor.load(std::memory_order_relaxed)) {
        survivor.store(forking, std::memory_order_relaxed);
        survivorSince.store(before, std::memory_order_relaxed);
    }
    generation.store(before + 1, std::memory_order_relaxed);
}

// Before any mark can be taken: at the module's load.
[[maybe_unused]] const int watching = pthread_atfork(nullptr, nullptr, inTheChild);

} // namespace

Thread Thread::calling() noexcept {
    Thread thread;
    thread.id_ = callingId();
    thread.generation_ = generation.load(std::memory_order_relaxed);
    return thread;
}

bool Thread::runs() const noexcept {
    if (id_ == 0) return false;
    if (generation_ == generation.load(std::memory_order_relaxed)) return true;
    return id_ == survivor.load(std::memory_order_relaxed) &&
           generation_ >= survivorSince.load(std::memory_order_relaxed);
}

bool Thread::isCalling() const noexcept {
    return id_ == callingId() && runs();
}

} // namespace forks
