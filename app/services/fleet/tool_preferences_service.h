// The organization's preferred tool brands per kind of tool, with a priority (1 highest) and a
// note. Rows are plain column maps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"

namespace app {

class ToolPreferencesService {
 public:
  static ToolPreferencesService& instance();

  // By priority descending, empty priorities last. Empty, asking nothing, without an
  // organization; failures reach the caller.
  base::Future<std::vector<base::Json>> getPreferences();
  // One row per brand and category: a second write replaces the first. The brand is stored in
  // lower case. Nothing without an organization.
  base::Future<void> setPreference(std::string brand, std::string category,
                                   std::optional<std::string> notes, std::int64_t priority);
  base::Future<void> remove(std::string brand, std::string category);
  // For callers whose arguments are known only at run time: nothing unless both are texts.
  base::Future<void> remove(const base::Json& brand, const base::Json& category);

 private:
  ToolPreferencesService() = default;
};

// "milwaukee" → "Milwaukee"; "battery_platform" → "battery platform".
std::string toolBrandLabel(const std::string& brand);
std::string toolCategoryLabel(const std::string& category);
// The priority typed: a whole number, else 1.
std::int64_t toolPreferencePriority(const std::string& text);

}  // namespace app
