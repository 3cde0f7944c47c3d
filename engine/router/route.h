// Route entries, their path templates, and the state a page builder and the redirect callback see.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "engine/core/forward.h"

namespace ui {

// An extra entry that only carries how a page was opened; it does not count as a parameter.
inline constexpr char kTransitionInfoKey[] = "__transition_info__";

// Where a navigation lands. The extra is a JSON object (or null when none was given): values that
// travel with a navigation but never appear in the location.
struct RouterState {
  std::string location;  // path, plus "?" and the query when there is one
  std::string path;      // still percent-encoded
  std::string query;     // still percent-encoded
  std::string name;      // the matched route's name; empty on the error page
  std::string pageKey;   // unique within the page stack
  std::map<std::string, std::string> pathParameters;   // decoded
  std::map<std::string, std::string> queryParameters;  // decoded
  base::Json extra;                                    // object or null
  std::string error;  // why the error page is shown; empty otherwise

  // The extra as an object; an empty one when there is no extra.
  base::Json extraMap() const;
  // Path parameters, then query parameters, then extra entries; a later source wins on a name.
  std::map<std::string, base::Json> allParams() const;
  // No parameters at all, or only the extra's transition information.
  bool paramsEmpty() const;
};

using PageBuilder = std::function<Widget(BuildContext&, const RouterState&)>;

struct RouteEntry {
  std::string name;  // unique in the table
  std::string path;  // "/literal/:param" segments
  PageBuilder builder;
};

// A path template of literal and ":name" segments, matched against a whole path.
class PathTemplate {
 public:
  // Throws std::invalid_argument for a template that is not "/" followed by non-empty segments
  // with distinct parameter names.
  explicit PathTemplate(std::string_view pattern);

  // The decoded parameters when the whole path matches (case-sensitively), else nothing.
  std::optional<std::map<std::string, std::string>> match(std::string_view path) const;
  // The path with each parameter filled in, encoded; throws std::invalid_argument when one is
  // missing.
  std::string expand(const std::map<std::string, std::string>& params) const;

  const std::string& pattern() const { return pattern_; }

 private:
  struct Segment {
    std::string text;  // literal text, or the parameter's name
    bool isParam = false;
  };
  std::string pattern_;
  std::vector<Segment> segments_;
};

}  // namespace ui
