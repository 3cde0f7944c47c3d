// The text a snack bar shows for a failure that reached a screen.
#pragma once

#include <exception>
#include <string>

namespace app {

// A refusal of the record layer reads as the state error it is ("Bad state: " and its sentence),
// a refused argument as "Invalid argument(s): " and its sentence, anything else as its own text.
std::string failureText(const std::exception_ptr& error);

}  // namespace app
