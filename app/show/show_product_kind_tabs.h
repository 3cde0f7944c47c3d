// One scrolling row of choice chips over the product kinds: the catalog's filter ("All" first,
// plural labels) or a product's kind picker. It keeps no state: the caller holds the choice.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/core/element.h"

namespace app {

struct ShowProductKindTabsProps {
  std::optional<std::string> selectedKind;  // a kind code; none selects "All"
  std::function<void(std::optional<std::string>)> onSelected;
  bool includeAll = false;
  bool pluralLabels = false;
};

// Chip keys: "kind-tab-all" and "kind-tab-<code>".
ui::Widget ShowProductKindTabs(ShowProductKindTabsProps p);

}  // namespace app
