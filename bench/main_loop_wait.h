// The wait of the benchmarks: turns the main loop until a future is done.
#pragma once

#include <glib.h>

#include "base/future.h"

namespace bench {

template <typename T>
decltype(auto) wait(const base::Future<T>& f) {
  while (!f.isReady()) g_main_context_iteration(nullptr, TRUE);
  return f.get();
}

}  // namespace bench
