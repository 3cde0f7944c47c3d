// What the organization's settings forms share: the centred scrolling column of their fields and
// reading typed numbers, where anything but a plain number reads as none.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/utils/money.h"
#include "engine/core/widget.h"

namespace app {

// The items spaced evenly in a column at most maxWidth wide, centred, scrolling as one.
ui::Widget settingsFormColumn(ui::BuildContext& context, const std::string& key, double maxWidth,
                              std::vector<ui::Widget> items);

// The text, without blanks around it, as an exact decimal or a whole number.
std::optional<Money> typedDecimal(const std::string& text);
std::optional<long long> typedWhole(const std::string& text);

}  // namespace app
