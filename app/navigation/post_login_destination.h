// The path a signed-out user asked for, carried through the login page in its "next" parameter.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/router/location.h"

namespace app {

struct PostLoginDestination {
  // Where to go after sign-in, from the login route's decoded query: a safe "next" path, else an
  // add-on's landing page ("addon" = "show" or "site"), else none.
  static std::optional<std::string> fromQuery(const std::map<std::string, std::string>& query);
  // The value as an in-app path with its query, or none when it could lead elsewhere: another
  // host, a scheme, a backslash, a bad escape, or back to the login page.
  static std::optional<std::string> sanitize(std::optional<std::string_view> value);
  // The login location that remembers where a signed-out link wanted to go.
  static std::string loggedOutRedirect(const ui::Location& link);
  static bool isLoginAlias(std::string_view path);
};

}  // namespace app
