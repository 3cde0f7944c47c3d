/*
 * Lets someone who may manage the organization load, edit and save one policy record. The state
 * loads it once when it is created and shows a spinner until then; the loaded values go into two
 * text controllers and two plain fields, which the form edits in place. Saving validates the form,
 * builds a new policy from those same fields, hands it to the save action and reports the result
 * in a snack bar. Both actions come from the widget, with the shared service as fallback. After
 * each wait the code checks that the screen is still there before it touches state.
 */
#include "app/admin/host_vehicle_policy_screen.h"

#include <string>
#include <vector>

#include "app/services/assembly_boms/host_vehicle_policy_service.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/safe_numbers.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/wexloom_ui/widgets/wx_button.h"
#include "app/widgets/brand.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {
namespace {

using namespace ui;

const char* const kTitle = "Chassis & tractor quotes";

class HostVehiclePolicyScreenState : public State<HostVehiclePolicyScreen> {
 public:
  void initState() override {
    // Copied once, here: a rebuilt widget with other actions does not reach a state that already
    // exists, so switching them takes a new key.
    actions_ = widget().actions;
    if (!actions_.load)
      actions_.load = [] { return HostVehiclePolicyService::instance().getPolicy(); };
    if (!actions_.save)
      actions_.save = [](HostVehiclePolicy p) {
        return HostVehiclePolicyService::instance().savePolicy(std::move(p));
      };
    disclaimer_ = TextEditingController::create();
    amount_ = TextEditingController::create();
    // Last, because it writes to the two controllers and needs actions_.load filled in.
    _load();
  }

  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    // Asked again on each build, so a change of role shows at the next one.
    if (!AuthService::instance().canManageOrganization())
      return Scaffold({.appBar = BaltruneAppBar({.title = kTitle, .leading = SizedBox({})}),
                       .body = Center(Text("Admin access required."))});
    return Scaffold(
        {.appBar = BaltruneAppBar(
             {.title = kTitle,
              .leading = IconButton({.key = ValueKey("host-policy-back"),
                                     .onPressed = [ctx] { (void)Navigator::maybePop(*ctx); },
                                     .child = Icon(Icons::arrow_back)})}),
         .body = loading_ ? Center(CircularProgressIndicator()) : form(context)});
  }

 private:
  Task<> _load() {
    HostVehiclePolicy policy = co_await actions_.load();
    // The screen may have been closed during the wait, and setState() on a state that is gone is
    // not allowed.
    if (!mounted()) co_return;
    setState([&] {
      disclaimer_->setText(policy.disclaimer.value_or(""));
      // The dropdown in form() has no entry for inherit, so its value would match no item. It is
      // shown as none, and saving then stores none.
      mode_ = policy.prepChargeMode == HostPrepChargeMode::inherit ? HostPrepChargeMode::none
                                                                   : policy.prepChargeMode;
      // A stored 350.0 appears as 350.00; without an amount the field stays blank.
      if (policy.prepChargeAmount)
        amount_->setText(hostVehicleAmountText(*policy.prepChargeAmount));
      allowCustomer_ = policy.allowCustomerSupplied;
      loading_ = false;
    });
  }

  Task<> _save() {
    // An amount that cannot be read is refused under its field rather than stored as none.
    if (form_.currentState() && !form_.currentState()->validate()) co_return;
    setState([&] { saving_ = true; });
    // Blanks alone count as no disclaimer: "   " trims to "" and is saved as nullopt.
    const std::string disclaimer = trimmedText(disclaimer_->text());
    HostVehiclePolicy policy{
        .disclaimer = disclaimer.empty() ? std::nullopt : std::optional(disclaimer),
        .prepChargeMode = mode_,
        .prepChargeAmount = readNumber(amount_->text(), NumberKind::money),
        .allowCustomerSupplied = allowCustomer_};
    // Replaced by the exception's text on failure, so success and failure share the steps below
    // and saving_ is switched off either way.
    std::string message = "Chassis / tractor defaults saved.";
    try {
      co_await actions_.save(std::move(policy));
    } catch (const std::exception& e) {
      message = e.what();
    }
    if (!mounted()) co_return;
    // Not awaited, so the button comes back without waiting for the bar.
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(message), .duration = std::chrono::seconds(4)})));
    setState([&] { saving_ = false; });
  }

  Widget form(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> children;
    children.push_back(Text(
        "Defaults for body builders and implement manufacturers. Each machine can override these "
        "on its build page.",
        {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})}));
    children.push_back(TextField(
        {.key = ValueKey("host-policy-disclaimer"),
         .controller = disclaimer_,
         .decoration = {.labelText = "Quote disclaimer",
                        .hintText = kSuggestedHostVehicleDisclaimer,
                        .helperText = "Shown when a customer may supply the chassis or tractor, or "
                                      "when prep may delay delivery."},
         .maxLines = 6,
         .minLines = 3}));
    children.push_back(Align({.alignment = Alignments::centerLeft,
                              .child = TextButton({.key = ValueKey("host-policy-suggested"),
                                                   .onPressed =
                                                       [this] {
                                                         // Overwrites what was typed, but only in the field;
                                                         // nothing is stored until the save button.
                                                         setState([&] {
                                                           disclaimer_->setText(
                                                               kSuggestedHostVehicleDisclaimer);
                                                         });
                                                       },
                                                   .child = Text("Use suggested disclaimer")})}));
    const std::pair<HostPrepChargeMode, const char*> modes[] = {
        {HostPrepChargeMode::none, "No prep charge"},
        {HostPrepChargeMode::tbd, "Amount to be determined"},
        {HostPrepChargeMode::fixed, "Set amount"}};
    std::vector<DropdownMenuItem<std::string>> items;
    // The dropdown works on string keys, so hostPrepChargeModeKey() and hostPrepChargeModeFrom()
    // have to be inverse for these three modes.
    for (const auto& [mode, label] : modes)
      items.push_back({.value = std::string(hostPrepChargeModeKey(mode)), .child = Text(label)});
    children.push_back(
        DropdownButton<std::string>({.key = ValueKey("host-policy-mode"),
                                     .value = std::string(hostPrepChargeModeKey(mode_)),
                                     .items = std::move(items),
                                     .onChanged =
                                         [this](std::optional<std::string> v) {
                                           if (v)
                                             setState([&] { mode_ = hostPrepChargeModeFrom(*v); });
                                         },
                                     .decoration = {.labelText = "Default prep charge"},
                                     .isExpanded = true}));
    // Its text lives in amount_, outside the field, so it survives a switch to another mode and
    // back.
    if (mode_ == HostPrepChargeMode::fixed)
      children.push_back(
          NumberFormField({.key = ValueKey("host-policy-amount"),
                           .controller = amount_,
                           .decoration = {.labelText = "Default prep amount", .prefixText = "$ "},
                           .rules = {.kind = NumberKind::money}}));
    children.push_back(SwitchListTile(
        {.key = ValueKey("host-policy-customer"),
         .value = allowCustomer_,
         .onChanged = [this](bool v) { setState([&] { allowCustomer_ = v; }); },
         .title = Text("Ask if the customer will supply the unit"),
         .subtitle = Text("Quotes can offer company-supplied vs customer-furnished chassis or "
                          "tractor")}));
    // The action is empty while a save runs, so a second tap cannot start another one.
    children.push_back(make<WxButtonWidget>(WxButtonProps{
        .key = ValueKey("host-policy-save"),
        .text = saving_ ? "Saving…" : "Save defaults",
        .onPressed = saving_ ? AsyncAction() : AsyncAction([this] { return _save().future(); }),
        .options = {.height = 48, .width = kUnbounded}}));
    std::vector<Widget> spaced;
    // A gap goes before each child but the first: the seven children of fixed mode become thirteen
    // widgets, and the six of the other modes eleven.
    for (auto& child : children) {
      if (!spaced.empty()) spaced.push_back(SizedBox({.height = 12}));
      spaced.push_back(std::move(child));
    }
    return Form({.key = form_,
                 .child = ListView({.padding = EdgeInsets::all(16),
                                    .children = std::move(spaced)})});
  }

  HostVehiclePolicyActions actions_;
  std::shared_ptr<TextEditingController> disclaimer_, amount_;
  // Gives _save() access to the form's validate().
  GlobalKey<FormState> form_;
  HostPrepChargeMode mode_ = HostPrepChargeMode::none;
  // loading_ starts true, so no form with default values can be shown, and saved over the stored
  // ones, before _load() is done.
  bool allowCustomer_ = true, loading_ = true, saving_ = false;
};

}  // namespace

HostVehiclePolicyScreen::HostVehiclePolicyScreen(HostVehiclePolicyActions actions, Key key)
    : StatefulWidget(std::move(key)), actions(std::move(actions)) {}

std::shared_ptr<StateBase> HostVehiclePolicyScreen::createState() const {
  return std::make_shared<HostVehiclePolicyScreenState>();
}

}  // namespace app
