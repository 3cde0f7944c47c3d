// The estimate editor's line cards and the ways lines are added: the labour and parts sections,
// one card per line with suggestions while the description is typed, the add-labour dialog, the
// add-part sheet and the pricebook dialog.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/estimates/estimate_line_editor.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

struct EstimateLineCardProps {
  ui::Key key;
  std::shared_ptr<EstimateLineDraft> line;
  std::string title;  // "Labor (hours × rate)" or "Part / material"
  bool canRemove = false;
  std::shared_ptr<const EstimateLineCatalog> catalog;
  Money defaultMarkup;
  bool canEditMarkup = false;
  std::function<void()> onRemove;
  std::function<void(const ServiceItem&)> onPickPricebook;
  std::function<void(const PartsRow&)> onPickPart;
  std::function<void()> onAttachProcess;
  // After any edit of the line, so that the totals follow.
  std::function<void()> onChanged;
};

class EstimateLineCard : public ui::StatefulWidget {
 public:
  explicit EstimateLineCard(EstimateLineCardProps props);
  std::shared_ptr<ui::StateBase> createState() const override;
  EstimateLineCardProps props;
};

struct EstimateLineSectionsProps {
  ui::Key key;
  std::shared_ptr<EstimateLineEditor> editor;
  // The user may change part costs and markups.
  bool canEditMarkup = false;
  // After the lines changed: the screen redraws, so that its totals follow.
  std::function<void()> onChanged;
  // The parts section's "Takeoff" button.
  std::function<void()> onTakeoff;
};

// The labour section, then the parts section, each with its add buttons and its cards. Picks,
// install labour, the dialogs and the sheet go through the editor; its notices show as snack bars.
class EstimateLineSections : public ui::StatefulWidget {
 public:
  explicit EstimateLineSections(EstimateLineSectionsProps props);
  std::shared_ptr<ui::StateBase> createState() const override;
  EstimateLineSectionsProps props;
};

// The add-labour dialog: the hours and description texts on "Add", none on "Cancel".
struct LaborLineEntry {
  std::string hours;
  std::string description;
};
base::Future<std::optional<LaborLineEntry>> showAddLaborDialog(ui::BuildContext& context,
                                                               Money hourlyRate);
// The add-part sheet: a blank line, a part or a pricebook item; none when cancelled.
base::Future<std::optional<EstimatePartPick>> showAddPartSheet(
    ui::BuildContext& context, std::shared_ptr<const EstimateLineCatalog> catalog);
// The pricebook dialog: the chosen item, none when closed otherwise.
base::Future<std::optional<ServiceItem>> showPricebookPicker(
    ui::BuildContext& context, std::shared_ptr<const EstimateLineCatalog> catalog);

// Keys: sections "estimate-labor-section", "estimate-parts-section", buttons
// "estimate-add-labor", "estimate-add-part", "estimate-takeoff"; cards "estimate-line-" + the
// line's position; in a card "line-addon", "line-remove", "line-from-pricebook",
// "line-description", "line-suggestion-" + index, "line-qty", "line-price", "line-cost",
// "line-markup", "line-markup-note", "line-install"; the labour dialog's "labor-description",
// "labor-hours", "labor-cancel", "labor-add"; the sheet's "part-sheet-cancel",
// "part-sheet-blank", rows "part-sheet-part-" + index and "part-sheet-item-" + index; the
// pricebook dialog's rows "pricebook-pick-" + index.

}  // namespace app
