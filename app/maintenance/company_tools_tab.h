// The tools tab of the maintenance hub: the company's tools with a search box and their
// whereabouts, each checked out, checked in, moved or sent to maintenance; with no tools yet, the
// three ways to add one.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/widget.h"

namespace app {

class CompanyToolsTab : public ui::StatefulWidget {
 public:
  // onChanged runs after the tab added a tool or filed a maintenance request for one.
  explicit CompanyToolsTab(std::function<void()> onChanged = {}, ui::Key key = {});
  std::function<void()> onChanged;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// One row of the list; an action left empty is not offered.
struct CompanyToolTileProps {
  std::string key;  // the card's; its menu's is key + "-menu"
  std::string title, detail, place;
  bool checkedOut = false;
  std::function<void()> onCheckout, onCheckIn, onMove, onMaintain;
};
ui::Widget CompanyToolTile(CompanyToolTileProps p);

// Keys: "tools-loading", "tools-retry", "tools-empty", "tools-search",
// "tools-list", "tools-no-match", "tools-add-barcode", "tools-add-photo", "tools-add-manual";
// per tool id N the tile "tool-N" and its menu "tool-N-menu".

}  // namespace app
