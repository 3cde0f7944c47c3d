// The Finance tab ("/finance"): one scrolling menu of the money screens, each tile shown when the
// signed-in user may see its areas. Every tile opens its screen by path, but the accounting CSV
// export, which runs in place.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

struct FinanceHubActions {
  // The accounting CSV export; none on success, else what stopped it. The real export when empty.
  std::function<base::Future<std::optional<std::string>>()> exportCsv;
};

class FinanceHubScreen : public ui::StatefulWidget {
 public:
  explicit FinanceHubScreen(FinanceHubActions actions = {}, ui::Key key = {});
  FinanceHubActions actions;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Keys: "finance-hub-list"; each tile "finance-tile" + its path ("finance-tile/invoices"), the
// export "finance-tile-export"; each caption "finance-section-" + its string key.

}  // namespace app
