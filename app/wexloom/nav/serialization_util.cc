#include "app/wexloom/nav/serialization_util.h"

#include <charconv>
#include <cstdint>

#include "base/debug_log.h"
#include "base/json.h"

namespace app {

// The forms the route table reads; the other types follow.
std::optional<std::string> serializeParam(const std::any& value, ParamType type) {
  if (!value.has_value()) return std::nullopt;
  switch (type) {
    case ParamType::String:
      if (auto* s = std::any_cast<std::string>(&value)) return *s;
      break;
    case ParamType::Int:
      if (auto* i = std::any_cast<std::int64_t>(&value)) return std::to_string(*i);
      if (auto* i = std::any_cast<int>(&value)) return std::to_string(*i);
      break;
    case ParamType::Bool:
      if (auto* b = std::any_cast<bool>(&value)) return *b ? "true" : "false";
      break;
    default:
      break;
  }
  return std::nullopt;
}

std::any deserializeParam(std::string_view text, ParamType type, bool, const std::type_info*) {
  switch (type) {
    case ParamType::String:
      return std::string(text);
    case ParamType::Int: {
      std::int64_t out = 0;
      auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
      if (text.empty() || ec != std::errc() || p != text.data() + text.size()) return {};
      return out;
    }
    case ParamType::Bool:
      return text == "true";
    default:
      return {};
  }
}

std::vector<std::pair<std::string, std::string>> withoutNulls(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& params) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [name, value] : params) {
    if (value) out.emplace_back(name, *value);
  }
  return out;
}

}  // namespace app
