// The builder part of a house's Ops tab: the lot card and the permits, inspections, draws and
// selections, each in an expandable card. Holds no state; every control calls back.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/models/flip_plan.h"
#include "engine/core/widget.h"

namespace app {

// The keys of the expandable cards that are open. The screen keeps it, so a card stays open
// while a reload replaces the tab's contents.
using HouseOpenSections = std::shared_ptr<std::set<std::string>>;

// A card holding one expandable row titled "<label> · <count>", collapsed unless its key is in
// `open`.
ui::Widget HouseExpandCard(const std::string& key, const std::string& title,
                           const HouseOpenSections& open, std::vector<ui::Widget> children);

// A hint line inside an expandable card, in the theme's secondary text.
ui::Widget HouseSectionHint(const std::string& text, const std::string& key = "");

// A copy with the new status; becoming "issued" without an issue date stamps today.
HousePermitRecord permitWithStatus(const HousePermitRecord& permit, const std::string& status);

struct HouseBuilderSectionsProps {
  ui::Key key;
  HousePlanBundle bundle;
  HouseOpenSections open;
  std::function<void()> onEditLot;
  std::function<void(const HouseDrawRecord&)> onCycleDraw;
  std::function<void(const HouseInspectionRecord&)> onCycleInspection;
  std::function<void(const HouseInspectionRecord&)> onScheduleInspection;
  std::function<void(const HouseSelectionRecord&)> onEditSelection;
  std::function<void(const HouseSelectionRecord&)> onCycleSelection;
  std::function<void(const HousePermitRecord&, const std::string&)> onSetPermitStatus;
  std::function<void(const HousePermitRecord&)> onEditPermitNumber;
  // None: the "Invoice" buttons are disabled (a draft is being made).
  std::function<void(const HouseDrawRecord&)> onInvoiceDraw;
};
// Keys: "house-lot"; the cards "house-permits", "house-inspections", "house-draws",
// "house-selections"; per record id N "house-permit-N" with "-status" (the drop-down),
// "house-inspection-N" with "-status", "house-draw-N" with "-invoice" and "-cycle",
// "house-selection-N" with "-status".
ui::Widget HouseBuilderSections(HouseBuilderSectionsProps p);

}  // namespace app
