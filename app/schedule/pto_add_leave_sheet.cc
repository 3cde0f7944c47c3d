/*
 * Holds the rules for adding one more leave policy and the bottom sheet that applies them. The
 * opener packs the current policies and the hooks into shared constant inputs, which the sheet's
 * state reads on each build and press. A chip tap or typing changes the name and the preset key; a
 * press on the button runs both through ptoNewKind, which gives either a refusal or the values for
 * PtoService::addPolicy. Success pops the sheet with true, and a failure leaves it open with a
 * sentence and a working button.
 */
#include "app/schedule/pto_add_leave_sheet.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "app/services/time_off/pto_math.h"
#include "app/services/time_off/pto_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/modal_sheet_safe_area.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {

// Built on the first call and handed out by reference after that. The keys are compared with
// stored leave types, so changing one would offer a kind again that a company has already added.
const std::vector<PtoLeavePreset>& ptoLeavePresets() {
  static const std::vector<PtoLeavePreset> presets = {
      {"paternity", "Paternity", false},
      {"jury", "Jury duty", true},
      {"bereavement", "Bereavement", false},
      {"personal", "Personal", false},
  };
  return presets;
}

namespace {
// Compares leave types exactly, case included, and ignores display names: a jury policy renamed
// "Court" still counts as jury.
bool listed(const std::vector<PtoPolicy>& existing, const std::string& leaveType) {
  return std::any_of(existing.begin(), existing.end(),
                     [&](const PtoPolicy& p) { return p.leaveType == leaveType; });
}
}  // namespace

std::vector<PtoLeavePreset> ptoOfferedPresets(const std::vector<PtoPolicy>& existing) {
  std::vector<PtoLeavePreset> out;
  for (const auto& preset : ptoLeavePresets())
    if (!listed(existing, preset.key)) out.push_back(preset);
  return out;
}

PtoNewKind ptoNewKind(const std::string& typed, const std::optional<std::string>& preset,
                      const std::vector<PtoPolicy>& existing) {
  PtoNewKind kind;
  kind.name = trimmed(typed);
  // A chip's key goes in as it is, while a typed name has to be turned into a slug. Tapping "Jury
  // duty" therefore gives jury, whatever the slug of that label would be.
  kind.leaveType = preset ? *preset : ptoLeaveSlug(kind.name);
  // The slug is tested as well as the name, so a name that yields no leave type is refused too.
  // This comes before the list lookup, which then has a real leave type to look for.
  if (kind.name.empty() || kind.leaveType.empty())
    kind.refusal = "Name this kind of time off.";
  else if (listed(existing, kind.leaveType))
    kind.refusal = "That kind is already on the list.";
  return kind;
}

std::string ptoAddKindFailure(const std::string& message) {
  // Catches a kind that was added elsewhere after this sheet took its list, which ptoNewKind
  // cannot notice. Either mark may stand anywhere in the message, and other messages pass through
  // unchanged.
  if (message.find("duplicate") != std::string::npos || message.find("23505") != std::string::npos)
    return "That kind is already on the list.";
  return message;
}

namespace {

using namespace ui;

// The policies are those known when the sheet opened; they are not refreshed while it is up.
struct SheetInputs {
  std::vector<PtoPolicy> existing;
  PtoSheetHooks hooks;
};

class AddLeaveSheet : public StatefulWidget {
 public:
  explicit AddLeaveSheet(std::shared_ptr<const SheetInputs> inputs) : inputs(std::move(inputs)) {}
  std::shared_ptr<const SheetInputs> inputs;
  std::shared_ptr<StateBase> createState() const override;
};

class AddLeaveSheetState : public State<AddLeaveSheet> {
 public:
  Widget build(BuildContext& context) override {
    const auto& wx = WexloomTheme::of(context);
    std::vector<Widget> chips;
    // Each callback copies its preset, because the vector looped over here is a temporary that is
    // gone by the time of a tap.
    for (const auto& preset : ptoOfferedPresets(inputs().existing))
      chips.push_back(Chip({.key = ValueKey("leave-preset-" + preset.key),
                            .label = Text(preset.label),
                            .selected = preset_ == preset.key,
                            .onSelected = [this, preset](bool) {
                              // The bool is ignored, so tapping the selected chip again fills it
                              // in again and does not clear it. Both switches are overwritten:
                              // jury turns the photo on, the other presets turn it off, and the
                              // bank goes off for each of them.
                              setState([&] {
                                name_->setText(preset.label);
                                preset_ = preset.key;
                                requiresPhoto_ = preset.needsProof;
                                usesBank_ = false;
                              });
                            }}));
    std::vector<Widget> rows = {
        Text("Add a kind of time off", {.style = wx.titleMedium()}),
        Text("It appears in the request list only after you add it. Turn the switch off later to "
             "hide it.",
             {.style = wx.bodyMedium().merge({.color = wx.secondaryText()})}),
    };
    if (!chips.empty())
      rows.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)}));
    rows.push_back(TextField({.key = ValueKey("leave-name"),
                              .controller = name_,
                              .decoration = {.labelText = "Name"},
                              .onChanged = [this](const std::string&) {
                                // An edited name no longer stands for its chip, so the leave type
                                // will come from the slug. The switches keep what the chip set.
                                // With no preset held there is nothing to change, and no rebuild
                                // is asked for.
                                if (preset_) setState([&] { preset_.reset(); });
                              }}));
    rows.push_back(SwitchListTile(
        {.key = ValueKey("leave-photo"),
         .value = requiresPhoto_,
         .onChanged = [this](bool on) { setState([&] { requiresPhoto_ = on; }); },
         .title = Text("Require a photo"),
         .subtitle = Text("Jury duty uses this for the summons.")}));
    rows.push_back(SwitchListTile(
        {.key = ValueKey("leave-bank"),
         .value = usesBank_,
         .onChanged = [this](bool on) { setState([&] { usesBank_ = on; }); },
         .title = Text("Uses the hour bank"),
         .subtitle = Text("Off means a request goes through even when the bank is empty.")}));
    if (error_)
      rows.push_back(Text(*error_, {.key = ValueKey("leave-error"),
                                    .style = TextStyle{.color = wx.error()}}));
    // While a save runs the callback is empty, so a press has nothing to call.
    rows.push_back(FilledButton(
        {.key = ValueKey("leave-add"),
         .onPressed = saving_ ? std::function<void()>() : std::function<void()>([this] { _add(); }),
         .child = Text(saving_ ? "Adding\u2026" : "Add to the request list")}));
    return makeModalSheetSafeArea(
        {.child = sheetPanel(wx.secondaryBackground(), std::move(rows)), .heightFactor = 1.0});
  }

 private:
  const SheetInputs& inputs() const { return *widget().inputs; }

  Task<> _add() {
    if (saving_) co_return;  // a second press before the first rebuild
    const PtoNewKind kind = ptoNewKind(name_->text(), preset_, inputs().existing);
    // A refusal returns before saving_ is set, so the button stays usable and the name can be
    // corrected.
    if (kind.refusal) {
      setState([&] { error_ = kind.refusal; });
      co_return;
    }
    // Set before the first wait, so that the check at the top stops another press while the write
    // is under way.
    setState([&] {
      saving_ = true;
      error_.reset();
    });
    try {
      const SyncContext ctx = inputs().hooks.context ? co_await inputs().hooks.context()
                                                     : co_await SyncContext::current();
      co_await PtoService::addPolicy(ctx, kind.leaveType, kind.name, requiresPhoto_, usesBank_);
      // The sheet may have been dismissed during the write. Its context must not be used then,
      // though the policy is already stored.
      if (!mounted()) co_return;
      Navigator::pop(context(), true);
    } catch (...) {
      const std::string text = ptoAddKindFailure(ptoErrorMessage(std::current_exception()));
      if (!mounted()) co_return;
      // The name and the switches are left alone, so the same entry can be sent again.
      setState([&] {
        saving_ = false;
        error_ = text;
      });
    }
  }

  std::shared_ptr<TextEditingController> name_ = std::make_shared<TextEditingController>();
  // Key of the chip whose label the name field still shows; empty once the name is typed over.
  std::optional<std::string> preset_;
  bool requiresPhoto_ = false;
  bool usesBank_ = false;
  bool saving_ = false;
  std::optional<std::string> error_;
};

// Defined down here because the state class has to be complete before it can be created.
std::shared_ptr<StateBase> AddLeaveSheet::createState() const {
  return std::make_shared<AddLeaveSheetState>();
}

}  // namespace

base::Future<bool> showPtoAddLeaveSheet(BuildContext& context, std::vector<PtoPolicy> existing,
                                        PtoSheetHooks hooks) {
  // The builder keeps its own share of the inputs, so they live as long as the sheet can be
  // rebuilt.
  auto inputs = std::make_shared<const SheetInputs>(SheetInputs{std::move(existing), std::move(hooks)});
  const auto added = co_await showModalBottomSheet<bool>(
      context, {.builder = [inputs](BuildContext&) { return make<AddLeaveSheet>(inputs); },
                .isScrollControlled = true});
  co_return added.value_or(false);
}

}  // namespace app
