// The loose column reads every storefront record shares. A present value of the wrong type throws
// base::JsonTypeError; callers decide whether that drops a row or fails a page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace app::show_read {

// The value under key, or null when absent, null, or `row` is no map.
const base::Json* member(const base::Json& row, const char* key);
[[noreturn]] void wrongType(const char* key);
// The text form of the value, or the fallback.
std::string text(const base::Json& row, const char* key, std::string fallback);
std::optional<std::string> textForm(const base::Json& row, const char* key);
// Text or nothing; any other value throws.
std::optional<std::string> optText(const base::Json& row, const char* key);
// A number truncated toward zero; any other value throws.
std::optional<std::int64_t> whole(const base::Json& row, const char* key);
std::optional<double> real(const base::Json& row, const char* key);
// A boolean, or the fallback when absent; any other value throws.
bool flag(const base::Json& row, const char* key, bool fallback);
// The map entries of a list answer; anything else gives none.
std::vector<base::Json> objectRows(const base::Json& answer);

}  // namespace app::show_read
