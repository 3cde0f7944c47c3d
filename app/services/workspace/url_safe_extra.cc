/*
 * Turns typed navigation parameters into texts and writes them into a link. urlSafeExtra drops
 * what has no plain text form, queryOverExtra lays the explicit query over the result, and
 * locationWithQuery encodes the entries behind a path. navExtraJson is the separate way that keeps
 * the values as JSON.
 */
#include "app/services/workspace/url_safe_extra.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

namespace app {
namespace {

// nullopt means the value is left out of the link. NaN and the infinities have no JSON number
// form, so they are named here before dump() is reached.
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

// Letters, digits and -_.!~*'() stay; a blank is "+"; every other byte is %XX.
std::string encode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Bytes are read unsigned so that the shift below gives an index from 0 to 15. The two UTF-8
  // bytes of "é", C3 and A9, become "%C3%A9".
  for (unsigned char c : text) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string::npos;
    if (kept) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace

TextParams urlSafeExtra(const NavParams& params) {
  // Each key's last value decides, at the key's first position.
  std::vector<std::pair<std::string, std::optional<std::string>>> slots;
  for (const auto& [key, value] : params) {
    auto it =
        std::find_if(slots.begin(), slots.end(), [&](const auto& s) { return s.first == key; });
    if (it == slots.end()) it = slots.insert(slots.end(), {key, std::nullopt});
    // Overwrites even with nullopt, so a later null removes an earlier text: q="x" followed by
    // q=null yields no q.
    it->second = safeText(value);
  }
  TextParams out;
  for (auto& [key, text] : slots) {
    if (text) out.emplace_back(std::move(key), std::move(*text));
  }
  return out;
}

// A replaced entry keeps its position and new ones go to the end: extra id=1, b=2 under query
// id=9, z=5 gives id=9, b=2, z=5.
TextParams queryOverExtra(const NavParams& extra, const TextParams& query) {
  TextParams out = urlSafeExtra(extra);
  for (const auto& [key, value] : query) {
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == key; });
    if (it == out.end()) {
      out.emplace_back(key, value);
    } else {
      it->second = value;
    }
  }
  return out;
}

base::Json navExtraJson(const NavParams& params) {
  base::Json out = base::Json::object();
  for (const auto& [key, value] : params) out[key] = value;
  return out;
}

std::string locationWithQuery(const std::string& path, const TextParams& query) {
  std::string location = path;
  char separator = '?';
  // The first entry is joined with "?" and the later ones with "&": "/a" with q="x y" and n="1"
  // becomes "/a?q=x+y&n=1". Without entries the path is returned as it is.
  for (const auto& [key, value] : query) {
    location += separator + encode(key) + "=" + encode(value);
    separator = '&';
  }
  return location;
}

}  // namespace app
