#include "app/services/workspace/url_safe_extra.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace app {
namespace {

std::optional<std::string> safeText(const base::Json& v) {
  if (v.is_string()) {
    auto s = v.get<std::string>();
    if (s.empty()) return std::nullopt;
    return s;
  }
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  }
  if (v.is_number()) return v.dump();
  return std::nullopt;
}

}  // namespace

TextParams urlSafeExtra(const NavParams& params) {
  // Each key's last value decides, at the key's first position.
  std::vector<std::pair<std::string, std::optional<std::string>>> slots;
  for (const auto& [key, value] : params) {
    auto it =
        std::find_if(slots.begin(), slots.end(), [&](const auto& s) { return s.first == key; });
    if (it == slots.end()) it = slots.insert(slots.end(), {key, std::nullopt});
    it->second = safeText(value);
  }
  TextParams out;
  for (auto& [key, text] : slots) {
    if (text) out.emplace_back(std::move(key), std::move(*text));
  }
  return out;
}

}  // namespace app
