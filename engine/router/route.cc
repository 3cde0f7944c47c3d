/*
 * Matches paths against route templates, fills templates back in, and merges the parameters a
 * navigation carries. PathTemplate parses its pattern once into segments; match and expand then
 * walk those segments in opposite directions, decoding and encoding parameter values.
 */
#include "engine/router/route.h"

#include <set>
#include <stdexcept>

#include "engine/router/location.h"

namespace ui {
namespace {

// "/a/b" → {"a", "b"}; "/" → {}.
std::vector<std::string_view> splitPath(std::string_view path) {
  // The pieces are views into path, which must outlive them. A trailing slash gives an empty last
  // piece: "/a/" becomes {"a", ""}, which the constructor rejects and match can't match.
  std::vector<std::string_view> out;
  if (path.size() <= 1) return out;
  std::string_view rest = path.substr(1);
  while (true) {
    auto slash = rest.find('/');
    out.push_back(rest.substr(0, slash));
    if (slash == std::string_view::npos) break;
    rest = rest.substr(slash + 1);
  }
  return out;
}

}  // namespace

base::Json RouterState::extraMap() const {
  return extra.is_object() ? extra : base::Json::object();
}

// Later loops overwrite earlier ones: id "7" in the path, "8" in the query and 9 in the extra
// gives 9. Path and query values become JSON strings, while extra values keep their JSON type.
std::map<std::string, base::Json> RouterState::allParams() const {
  std::map<std::string, base::Json> out;
  for (const auto& [k, v] : pathParameters) out[k] = v;
  for (const auto& [k, v] : queryParameters) out[k] = v;
  if (extra.is_object()) {
    for (const auto& [k, v] : extra.items()) out[k] = v;
  }
  return out;
}

bool RouterState::paramsEmpty() const {
  auto all = allParams();
  if (all.empty()) return true;
  // A single entry counts as empty when the extra holds the transition key, as that entry must
  // then be the key itself.
  return all.size() == 1 && extra.is_object() && extra.contains(kTransitionInfoKey);
}

PathTemplate::PathTemplate(std::string_view pattern) : pattern_(pattern) {
  if (pattern.empty() || pattern.front() != '/') {
    throw std::invalid_argument("route path must start with \"/\": " + pattern_);
  }
  std::set<std::string> names;
  for (auto piece : splitPath(pattern)) {
    if (piece.empty()) throw std::invalid_argument("empty segment in route path: " + pattern_);
    Segment seg;
    if (piece.front() == ':') {
      seg.isParam = true;
      seg.text = std::string(piece.substr(1));
      // insert reports false for a repeated name, so "/a/:id/b/:id" is refused, as is a bare ":".
      if (seg.text.empty() || !names.insert(seg.text).second) {
        throw std::invalid_argument("bad parameter name in route path: " + pattern_);
      }
    } else {
      seg.text = std::string(piece);
    }
    segments_.push_back(std::move(seg));
  }
}

// Splits before decoding, so an encoded slash stays in its segment: "/jobs/a%2Fb" on "/jobs/:id"
// gives id "a/b". Literals are compared with the still-encoded text. "/" on "/" returns an empty
// map, which is a match, unlike nullopt.
std::optional<std::map<std::string, std::string>> PathTemplate::match(std::string_view path) const {
  auto pieces = splitPath(path);
  if (pieces.size() != segments_.size()) return std::nullopt;
  std::map<std::string, std::string> params;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Segment& seg = segments_[i];
    if (seg.isParam) {
      if (pieces[i].empty()) return std::nullopt;
      params[seg.text] = decodePercent(pieces[i], false);
    } else if (pieces[i] != seg.text) {
      return std::nullopt;
    }
  }
  return params;
}

std::string PathTemplate::expand(const std::map<std::string, std::string>& params) const {
  // The root has no segments, so the loop would return an empty string.
  if (segments_.empty()) return "/";
  std::string out;
  for (const Segment& seg : segments_) {
    out += '/';
    if (!seg.isParam) {
      out += seg.text;
      continue;
    }
    auto it = params.find(seg.text);
    // An empty value is refused like a missing one, because match would not accept the empty
    // segment it produces.
    if (it == params.end() || it->second.empty()) {
      throw std::invalid_argument("missing parameter \"" + seg.text + "\" for " + pattern_);
    }
    out += encodePathComponent(it->second);
  }
  return out;
}

}  // namespace ui
