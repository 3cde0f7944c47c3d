/*
 * Opens a library by trying names in order and looks up its functions. A constructor that finds
 * none throws, so symbol always has an open handle to work with.
 */
#include "base/shared_library.h"

#include <dlfcn.h>

namespace base {

SharedLibrary::SharedLibrary(std::string what, std::initializer_list<const char*> names)
    : what_(std::move(what)) {
  std::string reasons;
  for (const char* name : names) {
    handle_ = dlopen(name, RTLD_NOW | RTLD_GLOBAL);
    if (handle_) {
      name_ = name;
      return;
    }
    // Read before the next dlopen, which would replace this reason with its own.
    const char* reason = dlerror();
    if (!reasons.empty()) reasons += "; ";
    reasons += reason ? reason : name;
  }
  // An empty list of names ends here too, with its own reason.
  throw LibraryUnavailable(what_ + " is not available: " +
                           (reasons.empty() ? std::string("no library named") : reasons));
}

void* SharedLibrary::symbol(const char* name) const {
  dlerror();
  void* found = dlsym(handle_, name);
  if (!found)
    throw LibraryUnavailable(what_ + " is not available: " + name_ + " has no " + name);
  return found;
}

}  // namespace base
