#pragma once

// Threads that sleep until another changes a word of memory: the system's
// own wait on an address, which on Windows (and under Wine) costs no call to
// a kernel object, as the C++ library's mutexes and condition variables built
// on MinGW's thread library do.

#include <atomic>
#include <cstdint>

namespace lexoria::Internal {

/// Sleeps while `word` holds `seen`; may also return without a change, so
/// the caller looks again.
void waitWhileEqual(std::atomic<std::uint32_t> &word, std::uint32_t seen);

/// A hint to the processor that this thread spins waiting for another (it
/// lets the other run sooner on a shared core and costs less power).
inline void relaxWhileSpinning()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

/// Wakes every thread asleep in waitWhileEqual on `word` (which the caller
/// has changed first).
void wakeAll(std::atomic<std::uint32_t> &word);

} // namespace lexoria::Internal
