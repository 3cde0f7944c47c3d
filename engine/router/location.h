// Locations as the router sees them: a path and a query text, with the percent-encoding rules used
// to read and write them. Fragments play no part in routing and are dropped.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {

// Query parameters in the order a caller gives them; entries without a value are left out.
using QueryParams = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct Location {
  std::string path = "/";  // still percent-encoded, never empty, no trailing "/" except the root
  std::string query;       // text after "?", still encoded; empty when there is none

  // Accepts anything: an empty text is "/", a missing leading "/" is added, a trailing "/" dropped.
  static Location parse(std::string_view text);

  // path, plus "?" and the query when there is one.
  std::string text() const;
  // Decoded query parameters; when a name repeats, the last value wins.
  std::map<std::string, std::string> queryParameters() const;

  bool operator==(const Location&) const = default;
};

// "+" for a blank, letters, digits and "-._~" kept, everything else as %XX of its UTF-8 bytes.
std::string encodeQueryComponent(std::string_view text);
// Like encodeQueryComponent, but a blank becomes %20 (for path segments).
std::string encodePathComponent(std::string_view text);
// Reverses %XX escapes (and "+" when plusIsBlank). A malformed escape is kept as written.
std::string decodePercent(std::string_view text, bool plusIsBlank);
inline std::string decodeQueryComponent(std::string_view text) {
  return decodePercent(text, true);
}

// "a=1&b=2" from the entries that have a value, in their order.
std::string buildQuery(const QueryParams& params);

}  // namespace ui
