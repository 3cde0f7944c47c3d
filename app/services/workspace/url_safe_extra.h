// The parameters of a navigation that can travel in a link, as texts.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/json.h"

namespace app {

// Navigation parameters in the order the caller gives them; a repeated key is the same entry.
using NavParams = std::vector<std::pair<std::string, base::Json>>;
using TextParams = std::vector<std::pair<std::string, std::string>>;

// Non-empty texts as they are, integers, reals and booleans in their usual text form ("42",
// "1.5", "true"); null, empty texts, lists and objects are left out. Keys keep their first
// position; a repeated key takes its last value.
TextParams urlSafeExtra(const NavParams& params);

// The link-safe extra values with each query entry written over them (a query value wins).
TextParams queryOverExtra(const NavParams& extra, const TextParams& query);

// The parameters as one JSON object, as a navigation's extra (a repeated key takes its last value).
base::Json navExtraJson(const NavParams& params);

// path, plus "?" and the entries in standard query encoding when there are any.
std::string locationWithQuery(const std::string& path, const TextParams& query);

}  // namespace app
