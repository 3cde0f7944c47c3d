#include "app/plan/add_house_materials_sheet.h"

#include "app/wexloom/modal_sheet_safe_area.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

class AddHouseMaterialsSheetState : public State<AddHouseMaterialsSheet> {
 public:
  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    return makeModalSheetSafeArea(
        {.child = sheetPanel(theme.secondaryBackground(),
                             {Text("Add to buy list", {.style = theme.titleLarge()})})});
  }
};

}  // namespace

AddHouseMaterialsSheet::AddHouseMaterialsSheet(std::string houseId,
                                               std::vector<HousePhaseRecord> phases, Key key)
    : StatefulWidget(std::move(key)), houseId(std::move(houseId)), phases(std::move(phases)) {}

std::shared_ptr<StateBase> AddHouseMaterialsSheet::createState() const {
  return std::make_shared<AddHouseMaterialsSheetState>();
}

base::Future<std::optional<HouseMaterialsAdded>> AddHouseMaterialsSheet::show(
    BuildContext& context, std::string houseId, std::vector<HousePhaseRecord> phases) {
  return showModalBottomSheet<HouseMaterialsAdded>(
      context, {.builder = [houseId = std::move(houseId),
                            phases = std::move(phases)](BuildContext&) -> Widget {
                  return make<AddHouseMaterialsSheet>(houseId, phases);
                },
                .isScrollControlled = true,
                .backgroundColor = Colors::transparent,
                .showDragHandle = true});
}

}  // namespace app
