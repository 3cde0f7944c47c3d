// Freeing what a screen no longer shows away from the main loop.
#pragma once

#include <memory>

namespace base {

// Destroys what `held` owns on a thread of its own, so that letting go of a large read (tens of
// thousands of rows) costs the main loop nothing. Nothing else may still use what it owns.
void releaseElsewhere(std::shared_ptr<void> held);

}  // namespace base
