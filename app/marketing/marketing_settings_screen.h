// The marketing basics page: automation recipes and their timing, review links and rules, the job
// reminder text switch, and the portal booking texts; it leads to campaigns and review activity.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "engine/core/widget.h"

namespace app {

// How the page reads what was typed.
struct MarketingSettingsForm {
  // The trimmed text as a whole number with an optional sign; none for anything else.
  static std::optional<std::int64_t> wholeNumber(std::string_view text);
  // Split at every run of commas and white space; numbers 1..12, once each, ascending;
  // [3, 4, 9, 10] when none is left.
  static std::vector<int> months(std::string_view text);
  // Split at every comma, semicolon or line break, trimmed, empty pieces dropped.
  static std::vector<std::string> services(std::string_view text);

  // What the timing dialog shows for a recipe's config.
  struct Timing {
    std::string days, months, minDays;
  };
  static Timing timingOf(const base::Json& config);
  // The config with the typed timing written over its own keys; others kept.
  static base::Json withTiming(const std::string& recipeKey, base::Json config,
                               const Timing& typed);
  // Whether the recipe has a timing dialog.
  static bool hasTiming(const std::string& recipeKey);
};

class MarketingSettingsScreen : public ui::StatefulWidget {
 public:
  explicit MarketingSettingsScreen(ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
