// Lenient reads of the marketing rows' JSON values, and what the marketing services share.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "app/services/identity/auth_service.h"
#include "base/debug_log.h"
#include "base/future.h"
#include "base/json.h"

namespace app::marketing_json {

// Text as stored, another value in its JSON form; none when missing or null.
inline std::optional<std::string> text(const base::Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || it->is_null()) return std::nullopt;
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// A number with any fraction cut off; none when missing or not a finite number.
inline std::optional<std::int64_t> whole(const base::Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || !it->is_number()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  const double d = it->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return static_cast<std::int64_t>(std::trunc(d));
}

template <typename T>
base::Json orNull(const std::optional<T>& value) {
  return value ? base::Json(*value) : base::Json();
}

// The signed-in user's id for "created_by"; null when nobody is signed in.
inline base::Json currentUserIdOrNull() {
  const auto& user = AuthService::instance().currentUser();
  return user && !user->id.empty() ? base::Json(user->id) : base::Json();
}

// The debug line of a failure being handled: "<where>: <error>".
inline void logFailure(const std::string& where) {
  base::debugConsole(where + ": " + base::describeError(std::current_exception()));
}

}  // namespace app::marketing_json
