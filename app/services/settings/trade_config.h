// The built-in catalog of trades: each trade's default quick picks and task chips, and the
// checklist steps of well-known job titles. Constant tables, no state.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

class TradeConfig {
 public:
  // Every trade key, "general" first, then by label.
  static std::vector<std::string> sortedKeys();
  // "General" for a key the catalog does not hold.
  static std::string labelFor(const std::string& key);
  // The catalog's own lists ("general"'s for an unknown key); copy before changing.
  static const std::vector<std::string>& picksFor(const std::string& key);
  static const std::vector<std::string>& taskChipsFor(const std::string& key);
  // The title's own steps when the catalog has them, else the trade's task chips; a new list.
  static std::vector<std::string> tasksForJobPick(const std::string& pick,
                                                  const std::string& trade);
  // The trade of the first default pick that equals, contains or is contained in the title.
  static std::optional<std::string> inferTradeFromTitle(const std::optional<std::string>& title);
  static bool usesCustomerVehicles(const std::string& key) { return key == "automotive"; }
};

}  // namespace app
