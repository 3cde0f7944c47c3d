// What the maintenance screens share: reading the column maps the services give (a text or an
// integer of a row, none when missing or of another type) and their snack-bar messages.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/json.h"
#include "engine/core/asking_state.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {

inline std::optional<std::string> rowText(const base::Json& row, const char* key) {
  if (!row.is_object()) return std::nullopt;
  const auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

inline std::optional<std::int64_t> rowId(const base::Json& row, const char* key = "id") {
  if (!row.is_object()) return std::nullopt;
  const auto it = row.find(key);
  if (it == row.end() || !it->is_number()) return std::nullopt;
  return it->get<std::int64_t>();
}

// Dialogs whose fields sit in the 420-wide scrolling body, with the dialog's own margins.
inline constexpr double kMaintenanceDialogWidth = 420 + 48;

// A message that stays 4 seconds.
inline void showMaintenanceSnack(ui::BuildContext& context, const std::string& text,
                                 std::optional<ui::SnackBarAction> action = std::nullopt) {
  base::unawaited(ui::ScaffoldMessenger::of(context).showSnackBar(ui::SnackBar(
      {.content = ui::Text(text), .duration = std::chrono::seconds(4), .action = action})));
}

// The same, only while the screen that asked is still shown.
inline void showMaintenanceSnackIfShown(const std::weak_ptr<ui::StateBase>& asking,
                                        const std::string& text,
                                        std::optional<ui::SnackBarAction> action = std::nullopt) {
  if (auto state = ui::shownState(asking))
    showMaintenanceSnack(state->context(), text, std::move(action));
}

}  // namespace app
