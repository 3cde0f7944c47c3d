/*
 * Shows the resources assigned to a job, either as chips with a dialog to assign more, or in quick
 * pick mode as the catalog's chips grouped by type. Both forms end in one toggle step that changes
 * the state's own copy of the selection, redraws and reports the whole new list to the parent.
 * That copy lets a tap show at once, and it gives way when the parent passes a selection different
 * from its last one. Without an onChanged handler the picker is read-only.
 */
#include "app/widgets/job_resource_picker.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <utility>

#include "app/services/resources/capacity_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/sheets.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using List = std::vector<AssignedResource>;

constexpr const char* kTitle = "Work station, truck, and crew";
constexpr const char* kCatalogHint =
    "Add work stations under Dispatch \u2192 Capacity, company tools under Maintain \u2192 Tools, "
    "and trucks under Fleet. Technicians come from the crew list.";
constexpr const char* kNothingToAssign =
    "Add work stations under Dispatch \u2192 Capacity, company tools under Maintain \u2192 Tools, "
    "and trucks under Fleet.";
constexpr const char* kAllAssigned = "Everything in the list is already assigned.";
constexpr const char* kDialogTitle = "Assign work station, tool, truck, or technician";
// Sets both the order of sorting and the order of the groups in the quick pick view. typeRank()
// counts its entries by hand, so a type added here needs the bound there raised as well.
const char* const kTypeOrder[] = {"workstation", "specialty_tool", "tool", "truck", "technician"};

// Entries with the same type and id are one entry here, whatever their names.
std::string identity(const AssignedResource& r) {
  return r.type + ":" + std::to_string(r.id);
}
// The same pair in the form used for widget keys and dialog choices, such as "truck-3". assign()
// finds the chosen entry again by it.
std::string keyPart(const AssignedResource& r) {
  return r.type + "-" + std::to_string(r.id);
}
std::string choiceLabel(const AssignedResource& r) {
  return CapacityService::labelForType(r.type) + " \u00b7 " + r.name;
}

// A type outside kTypeOrder ranks -1 and so sorts before the others, but catalogView() draws only
// the listed types and makes no chip for it.
int typeRank(const std::string& type) {
  for (int i = 0; i < 5; ++i)
    if (type == kTypeOrder[i]) return i;
  return -1;
}

std::string lower(std::string s) {
  // The cast matters because std::tolower is undefined for negative values, which a plain char
  // holding a non-ASCII byte can have.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class PickerWidget : public StatefulWidget {
 public:
  explicit PickerWidget(JobResourcePickerProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  JobResourcePickerProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class PickerState : public State<PickerWidget> {
 public:
  void initState() override { selected_ = props().selected; }

  void didUpdateWidget(const PickerWidget& old) override {
    // A parent that has not caught up with a reported change passes the old list again.
    if (!(old.props.selected == props().selected)) selected_ = props().selected;
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    return props().quickPickMode ? catalogView(theme) : listView(theme);
  }

 private:
  const JobResourcePickerProps& props() const { return widget().props; }
  // The handler's presence is the only switch for editing.
  bool canEdit() const { return static_cast<bool>(props().onChanged); }

  TextStyle hintStyle(const WexloomTheme& theme) const {
    return theme.bodySmall().merge({.color = theme.secondaryText()});
  }

  Widget listView(const WexloomTheme& theme) {
    std::vector<Widget> header = {
        Expanded({.child = Text(kTitle, {.style = theme.titleSmall()})}),
    };
    if (canEdit())
      header.push_back(TextButton({.key = ValueKey("job-resource-add"),
                                   .onPressed = [this] { assign(); },
                                   .child = Text("Assign")}));
    std::vector<Widget> children = {Row({.children = std::move(header)}), SizedBox({.height = 6})};
    if (selected_.empty()) {
      children.push_back(Text(props().emptyText, {.style = hintStyle(theme)}));
    } else {
      std::vector<Widget> chips;
      for (const auto& r : selected_) {
        ChipProps chip{.key = ValueKey("job-resource-" + keyPart(r)),
                       .label = Text(choiceLabel(r))};
        // The handler keeps a copy of the entry, because toggle() replaces the list that r refers
        // to. A chip without onDeleted cannot be removed.
        if (canEdit()) chip.onDeleted = [this, r] { toggle(r); };
        chips.push_back(Chip(std::move(chip)));
      }
      children.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)}));
    }
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .children = std::move(children)});
  }

  // Joins the catalog with the selection, so an assigned entry that is no longer in the catalog
  // still has a chip and can be taken off.
  List mergedCatalog() const {
    std::map<std::string, AssignedResource> byIdentity;
    List order;
    auto put = [&](const AssignedResource& r) {
      // The later entry wins but the first keeps the place. If the catalog calls truck 3 "Van" and
      // the selection calls it "Old van", one entry remains, named "Old van".
      auto [it, fresh] = byIdentity.insert_or_assign(identity(r), r);
      if (fresh) order.push_back(r);
    };
    for (const auto& r : props().catalog) put(r);
    for (const auto& r : selected_) put(r);
    List out;
    // The order list holds the first copy of each entry, so the current one is fetched from the
    // map.
    for (const auto& r : order) out.push_back(byIdentity.at(identity(r)));
    // Sorts by type and then by name without regard to case. Being stable, it leaves entries of
    // equal type and name in the order they were added.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
      const int ra = typeRank(a.type), rb = typeRank(b.type);
      if (ra != rb) return ra < rb;
      return lower(a.name) < lower(b.name);
    });
    return out;
  }

  bool isSelected(const AssignedResource& r) const {
    return std::any_of(selected_.begin(), selected_.end(),
                       [&](const auto& s) { return identity(s) == identity(r); });
  }

  Widget catalogView(const WexloomTheme& theme) {
    const List merged = mergedCatalog();
    if (merged.empty()) return Text(kCatalogHint, {.style = hintStyle(theme)});
    std::vector<Widget> children;
    for (const char* type : kTypeOrder) {
      std::vector<Widget> chips;
      for (const auto& r : merged) {
        if (r.type != type) continue;
        // The chip's new value is ignored, since toggle() works out from selected_ whether to add
        // or remove.
        chips.push_back(Chip({.key = ValueKey("quick-pick-resource-" + keyPart(r)),
                              .label = Text(r.name),
                              .selected = isSelected(r),
                              .onSelected = [this, r](bool) { toggle(r); },
                              .enabled = canEdit()}));
      }
      // A type without entries gets no heading, and the gap below is added only between groups,
      // not above the first.
      if (chips.empty()) continue;
      if (!children.empty()) children.push_back(SizedBox({.height = 10}));
      children.push_back(Text(CapacityService::labelForType(type), {.style = theme.labelMedium()}));
      children.push_back(SizedBox({.height = 6}));
      children.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)}));
    }
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .children = std::move(children)});
  }

  // Adds the entry, or removes it if one with the same type and id is there. A name that has
  // changed since does not matter.
  void toggle(const AssignedResource& r) {
    if (!canEdit()) return;
    List next = selected_;
    auto found = std::find_if(next.begin(), next.end(),
                              [&](const auto& s) { return identity(s) == identity(r); });
    if (found == next.end())
      next.push_back(r);
    else
      next.erase(found);
    // The state takes a copy so that the list can then be moved to the parent. It is set first, so
    // a rebuild started by the handler already finds the new selection.
    setState([&] { selected_ = next; });
    props().onChanged(std::move(next));
  }

  // Offers the catalog entries that are not yet assigned. With none left, a message tells an empty
  // catalog from one that is fully assigned, and no dialog opens.
  Task<> assign() {
    List choices;
    for (const auto& r : props().catalog)
      if (!isSelected(r)) choices.push_back(r);
    if (choices.empty()) {
      base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
          SnackBar({.content = Text(props().catalog.empty() ? kNothingToAssign : kAllAssigned)})));
      co_return;
    }
    std::vector<SimpleDialogChoice> options;
    for (const auto& r : choices)
      options.push_back({"job-resource-choice-" + keyPart(r), choiceLabel(r)});
    // The choices were copied before this wait, so the answer can be matched even if the parent
    // passes another catalog while the dialog is open.
    auto chosen = co_await showSimpleDialog(context(), kDialogTitle, std::move(options));
    // A dialog closed without a choice leaves the selection as it is.
    if (!chosen) co_return;
    for (const auto& r : choices)
      if ("job-resource-choice-" + keyPart(r) == *chosen) {
        toggle(r);
        break;
      }
  }

  // The selection as shown, which may be ahead of the parent's list until the parent passes the
  // reported change back.
  List selected_;
};

std::shared_ptr<StateBase> PickerWidget::createState() const {
  return std::make_shared<PickerState>();
}

}  // namespace

Widget JobResourcePicker(JobResourcePickerProps p) {
  return std::make_shared<PickerWidget>(std::move(p));
}

}  // namespace app
