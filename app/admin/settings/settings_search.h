// The settings hub's search: a fixed table of destinations, found by words in either language.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/services/identity/app_area.h"
#include "engine/widgets/text.h"

namespace app {

class AppLocalizations;

struct SettingsSearchEntry {
  std::string title;
  std::string subtitle;
  std::vector<std::string> keywords;
  ui::IconData icon;
  std::optional<std::string> route;
  std::optional<AppArea> area;
  // "theme" or "language": the result is that choice tile rather than a row.
  std::optional<std::string> inlineKind;
};

// Built anew for each search so the texts follow the current language.
std::vector<SettingsSearchEntry> settingsSearchEntries(const AppLocalizations& strings);

// Every word of the query must occur in the entry's joined, lower-cased texts; table order.
std::vector<SettingsSearchEntry> searchSettings(std::string_view query,
                                                const std::vector<SettingsSearchEntry>& entries,
                                                const std::function<bool(AppArea)>& canSee);

}  // namespace app
