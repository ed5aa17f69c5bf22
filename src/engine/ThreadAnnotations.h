#pragma once
// Clang's thread-safety analysis (-Wthread-safety): which mutex guards which field and which
// functions expect a lock held. Other compilers see empty macros and plain mutexes.
// std::mutex carries no annotations, so the engine's own state uses TMutex and TLock.

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define ORV_THREAD_ATTR(x) __attribute__((x))
#else
#define ORV_THREAD_ATTR(x)
#endif

#define CAPABILITY(x) ORV_THREAD_ATTR(capability(x))
#define SCOPED_CAPABILITY ORV_THREAD_ATTR(scoped_lockable)
#define GUARDED_BY(x) ORV_THREAD_ATTR(guarded_by(x))
#define PT_GUARDED_BY(x) ORV_THREAD_ATTR(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) ORV_THREAD_ATTR(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) ORV_THREAD_ATTR(acquired_after(__VA_ARGS__))
#define REQUIRES(...) ORV_THREAD_ATTR(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) ORV_THREAD_ATTR(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) ORV_THREAD_ATTR(acquire_capability(__VA_ARGS__))
#define RELEASE(...) ORV_THREAD_ATTR(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) ORV_THREAD_ATTR(try_acquire_capability(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS ORV_THREAD_ATTR(no_thread_safety_analysis)

class CAPABILITY("mutex") TMutex {
public:
    void lock() ACQUIRE() { fMutex.lock(); }
    void unlock() RELEASE() { fMutex.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return fMutex.try_lock(); }
    std::mutex& Native() { return fMutex; }

private:
    std::mutex fMutex;
};

// Holds a TMutex for its scope; may be released early and taken again, and waits on a
// condition variable (the mutex is held again when a wait returns).
class SCOPED_CAPABILITY TLock {
public:
    explicit TLock(TMutex& m) ACQUIRE(m) : fLock(m.Native()) {}
    ~TLock() RELEASE() {}
    void Unlock() RELEASE() { fLock.unlock(); }
    void Relock() ACQUIRE() { fLock.lock(); }
    void Wait(std::condition_variable& cv) { cv.wait(fLock); }
    template <typename Rep, typename Period>
    void WaitFor(std::condition_variable& cv, std::chrono::duration<Rep, Period> d) {
        cv.wait_for(fLock, d);
    }

private:
    std::unique_lock<std::mutex> fLock;
};
