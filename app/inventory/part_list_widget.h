// The parts tab ("/PartList"): every part on this device, searched as the user types, with the
// inventory operations above it and a way to add a part for those who may.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/backend/sqlite/queries/read.h"
#include "app/services/identity/app_area.h"
#include "app/wexloom/wexloom_model.h"
#include "base/future.h"
#include "engine/core/focus.h"
#include "engine/core/text_input.h"
#include "engine/core/widget.h"

namespace app {

class PartListWidget;

// What the page reaches outside itself. Empty members use the app's own.
struct PartListServices {
  std::function<base::Future<std::vector<GetPartsRow>>(std::string search)> loadParts;
  // The part push and then the pull, run only when online.
  std::function<base::Future<void>()> syncParts;
  std::function<bool(AppArea)> can;
  std::function<bool(AppArea)> canEdit;

  static PartListServices& overrides();
};

// The texts a row shows for its part number and manufacturer number.
std::string partListNumber(const GetPartsRow& row);
std::string partListMfgNumber(const GetPartsRow& row);

class PartListModel : public WexloomModel<PartListWidget> {
 public:
  void initState(ui::BuildContext& context) override;
  void dispose() override;

  // Pushes and pulls parts when the app is online, then tells every app-state listener.
  base::Future<void> refreshParts();

  std::shared_ptr<ui::TextEditingController> partSearchTFTextController;
  std::shared_ptr<ui::FocusNode> textFieldFocusNode;
};

class PartListWidget : public ui::StatefulWidget {
 public:
  explicit PartListWidget(ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Keys: the search field "part-list-search" and its clear icon "part-list-search-clear"; the list
// "parts-" + reload count; per row "part-row-" + index; the bar "part-ops-bar" with its chips
// "part-op-" + path; the add button "part-list-add".

}  // namespace app
