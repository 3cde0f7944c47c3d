/*
 * Rethrows the stored exception and lets the order of the handlers choose the prefix.
 */
#include "app/utils/failure_text.h"

#include <stdexcept>

#include "base/debug_log.h"

namespace app {

std::string failureText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::invalid_argument& e) {
    // std::invalid_argument derives from std::logic_error, so it has to be caught first.
    return std::string("Invalid argument(s): ") + e.what();
  } catch (const std::logic_error& e) {
    return std::string("Bad state: ") + e.what();
  } catch (...) {
    return base::describeError(error);
  }
}

}  // namespace app
