#include "app/inventory/order_online_sheet.h"

#include <utility>
#include <vector>

#include "app/wexloom/modal_sheet_safe_area.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/not_available_screen.h"
#include "engine/widgets/material.h"

namespace app {

using namespace ui;

OrderOnlineSheet::StandIn& OrderOnlineSheet::standInForTesting() {
  static StandIn* standIn = new StandIn();
  return *standIn;
}

base::Future<std::optional<std::string>> OrderOnlineSheet::show(
    BuildContext& context, std::optional<std::string> title, std::optional<std::string> partNumber,
    std::string query, std::string description, OrderOnlineExtras extras) {
  if (auto& standIn = standInForTesting())
    co_return standIn({title, partNumber, query, description, extras});
  std::vector<std::pair<std::string, std::string>> given = {
      {"name", title.value_or("")},
      {"partNumber", partNumber.value_or("")},
      {"query", query},
      {"description", description},
      {"barcode", extras.barcode.value_or("")},
      {"brand", extras.brand.value_or("")},
      {"mfgPartNumber", extras.mfgPartNumber.value_or("")},
  };
  co_await showModalBottomSheet<bool>(
      context, {.builder = [given](BuildContext& sheet) -> Widget {
                  const auto& theme = WexloomTheme::of(sheet);
                  const std::string title = screenTitle("OrderOnlineSheet");
                  std::vector<Widget> lines = {
                      Text(title, {.style = theme.titleLarge()}),
                      Text(title + " is not available yet."),
                  };
                  for (const auto& [field, value] : given)
                    lines.push_back(Text(field + ": " + value, {.key = ValueKey("arg-" + field),
                                                                .style = theme.bodySmall()}));
                  return makeModalSheetSafeArea(
                      {.child = sheetPanel(theme.secondaryBackground(), std::move(lines), 8),
                       .heightFactor = 0.92});
                },
                .isScrollControlled = true,
                .backgroundColor = Colors::transparent});
  co_return std::nullopt;
}

}  // namespace app
