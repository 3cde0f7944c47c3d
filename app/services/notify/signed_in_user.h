// The signed-in user's id, none when nobody is signed in or the backend client is not set up.
#pragma once

#include <optional>
#include <string>

namespace app {

std::optional<std::string> signedInUserId();

}  // namespace app
