// Lock annotations that clang's -Wthread-safety checks: which mutex guards a member, which
// lock a function needs held or must not hold. Other compilers see nothing.
//
//   Mutex mutex_;
//   std::deque<Job> queue_ GUARDED_BY(mutex_);
//   void TakeLocked() REQUIRES(mutex_);
//   void Add(Job job) EXCLUDES(mutex_);
//
// The build in build/tsa (scripts/test) compiles the tree with clang, -Wthread-safety -Werror.
#pragma once

#if defined(__clang__)
#define VL_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VL_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) VL_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY VL_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) VL_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) VL_THREAD_ANNOTATION(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) VL_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) VL_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define REQUIRES(...) VL_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) VL_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) VL_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) VL_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) VL_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) VL_THREAD_ANNOTATION(assert_capability(x))
#define RETURN_CAPABILITY(x) VL_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS VL_THREAD_ANNOTATION(no_thread_safety_analysis)
