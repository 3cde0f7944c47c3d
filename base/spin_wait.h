// A thread about to sleep until another hands it something may watch for it a little first: when
// the hand-over is seconds away the watch costs a few microseconds, and when it is microseconds
// away it saves waking a sleeping thread, which on a busy machine costs tens of them.
#pragma once

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace base {

// How long spinBriefly watches before giving up.
inline constexpr std::chrono::microseconds kSpinLimit{20};

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Calls ready() until it says true or kSpinLimit has passed; returns its last answer.
template <typename Ready>
bool spinBriefly(Ready&& ready) {
  const auto until = std::chrono::steady_clock::now() + kSpinLimit;
  for (;;) {
    for (int i = 0; i < 32; ++i) {
      if (ready()) return true;
      cpuRelax();
    }
    if (std::chrono::steady_clock::now() >= until) return ready();
  }
}

}  // namespace base
