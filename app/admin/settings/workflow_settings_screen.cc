/*
 * Shows the organization's workflow rules as an editable form and writes them back in one go. A
 * load fills three working copies: the settings record for switches and shipping chips, a list of
 * network names, and text controllers for the number fields. Edits touch only these copies until a
 * save merges them into one new record and hands it over. Each result that arrives after a wait is
 * dropped if the screen is no longer mounted. Reading, writing and the rights check go through the
 * widget's actions where those are set, otherwise through the services.
 */
#include "app/admin/settings/workflow_settings_screen.h"

#include "app/admin/settings/settings_form.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "app/services/foundation/network_access_service.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/network_access_gate.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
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

constexpr const char* kTitle = "Workflow settings";

// Folds both sides to lower case before comparing, so "shop" counts as present when the list holds
// "Shop". The list itself is not altered, which means the spelling added first is the one that
// stays.
bool holdsIgnoringCase(const std::vector<std::string>& names, const std::string& name) {
  const std::string lower = toLowerText(name);
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return toLowerText(n) == lower; });
}

class WorkflowSettingsState : public State<WorkflowSettingsScreen> {
 public:
  // load() ends in show(), which writes through four of these controllers, so all of them must
  // exist before it starts.
  void initState() override {
    minutes_ = TextEditingController::create("");
    autoUnder_ = TextEditingController::create("");
    managerLimit_ = TextEditingController::create("");
    ownerOver_ = TextEditingController::create("");
    ssid_ = TextEditingController::create("");
    load();
  }

  Widget build(BuildContext& context) override {
    // The back button's handler runs after build has returned, so it depends on this context
    // outliving the call.
    BuildContext* ctx = &context;
    // Access is asked again on every build and comes before the loading and error states, so a
    // user without rights sees neither the spinner nor a load failure.
    if (!canManage()) {
      return Scaffold(
          {.appBar = BaltruneAppBar({.title = kTitle}),
           .body = Center(Text("Admin access required.", {.key = ValueKey("workflow-no-access"),
                                                          .textAlign = TextAlign::center}))});
    }
    const auto& theme = WexloomTheme::of(context);
    Widget body;
    // At most one of the first two branches applies: load() clears loading_ in the same step that
    // sets loadError_, and retry() does the reverse.
    if (loading_) {
      body = Center(CircularProgressIndicator({.key = ValueKey("workflow-loading")}));
    } else if (loadError_) {
      body = Center(Padding(
          {.padding = EdgeInsets::all(24),
           .child = Column({.mainAxisSize = MainAxisSize::min,
                            .spacing = 12,
                            .children = {Text(*loadError_, {.key = ValueKey("workflow-error"),
                                                            .style = theme.bodyMedium().merge(
                                                                {.color = theme.error()}),
                                                            .textAlign = TextAlign::center}),
                                         OutlinedButton({.key = ValueKey("workflow-retry"),
                                                         .onPressed = [this] { retry(); },
                                                         .child = Text("Retry")})}})}));
    } else {
      body = form(context);
    }
    return NetworkAccessGate(
        {.child = Scaffold(
             {.appBar = BaltruneAppBar(
                  {.title = kTitle,
                   .leading = IconButton({.key = ValueKey("workflow-back"),
                                          .onPressed = [ctx] { Router::of(*ctx).safePop(); },
                                          .child = Icon(Icons::arrow_back)})}),
              .body = std::move(body)}),
         .bypass = true});
  }

 private:
  // A supplied canManage replaces the AuthService answer entirely; the two are not combined.
  bool canManage() const {
    const auto& a = widget().actions;
    return a.canManage ? a.canManage() : AuthService::instance().canManageOrganization();
  }

  // Switches and chips are drawn from settings_ and ssids_, so changing them needs setState. The
  // number fields draw from their controllers, and what is typed there reaches a record only in
  // save().
  Widget form(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    const auto muted = theme.bodyMedium().merge({.color = theme.secondaryText()});
    auto heading = [&](const char* text) { return Text(text, {.style = theme.titleMedium()}); };
    auto input = [](const char* key, const std::shared_ptr<TextEditingController>& c,
                    const char* label, std::string helper = {}) {
      return TextField({.key = ValueKey(key),
                        .controller = c,
                        .decoration = {.labelText = label, .helperText = std::move(helper)}});
    };
    // The change function receives the new switch position and returns a full copy of the settings
    // with one field replaced. It runs when the switch is flipped and reads settings_ at that
    // moment, so two flips between rebuilds both survive.
    auto toggle = [this](const char* key, const char* title, bool value,
                         std::function<OrgWorkflowSettings(bool)> change) {
      return SwitchListTile(
          {.key = ValueKey(key),
           .value = value,
           .onChanged = [this, change](bool on) { setState([&] { settings_ = change(on); }); },
           .title = Text(title)});
    };
    std::vector<Widget> items{
        heading("Time adjustments"),
        input("workflow-minutes", minutes_, "Auto-approve changes up to (minutes)",
              "e.g. 15 \u2014 larger changes need admin approval"),
        toggle(
            "workflow-require-all", "Require approval for all time changes",
            settings_.timeChangeRequireAllApproval,
            [this](bool on) { return settings_.copyWith({.timeChangeRequireAllApproval = on}); }),
        toggle("workflow-require-reason", "Require reason on every time change",
               settings_.timeChangeRequireReason,
               [this](bool on) { return settings_.copyWith({.timeChangeRequireReason = on}); }),
        Divider(),
        heading("Reimbursement limits"),
        input("workflow-auto-under", autoUnder_, "Auto-approve under ($)"),
        input("workflow-manager-limit", managerLimit_, "Admin can approve up to ($)"),
        input("workflow-owner-over", ownerOver_, "Owner required above ($)"),
        Divider(),
        heading("Company Wi\u2011Fi access"),
        Text("When enabled, non-admin mobile users must join an allowed Wi\u2011Fi network before "
             "opening company data. Web is not gated. Admins always retain access.",
             {.style = muted}),
        toggle("workflow-require-wifi", "Require company Wi\u2011Fi", settings_.requireCompanyWifi,
               [this](bool on) { return settings_.copyWith({.requireCompanyWifi = on}); }),
        Row({.children = {Expanded(
                              {.child = TextField(
                                   {.key = ValueKey("workflow-ssid"),
                                    .controller = ssid_,
                                    .decoration = {.labelText = "Add Wi\u2011Fi name (SSID)"},
                                    .onSubmitted = [this](const std::string&) { addTyped(); }})}),
                          SizedBox({.width = 8}),
                          FilledButton({.key = ValueKey("workflow-add-ssid"),
                                        .onPressed = [this] { addTyped(); },
                                        .tooltip = "Add SSID",
                                        .child = Icon(Icons::add)})}}),
        Align({.alignment = Alignments::centerLeft,
               .child = OutlinedButton(
                   {.key = ValueKey("workflow-current-wifi"),
                    .onPressed = [this] { addCurrent(); },
                    .child =
                        Row({.mainAxisSize = MainAxisSize::min,
                             .spacing = 8,
                             .children = {Icon(Icons::wifi), Text("Use current Wi\u2011Fi")}})})}),
    };
    if (ssids_.empty()) {
      items.push_back(Text("No SSIDs yet \u2014 add at least one before requiring Wi\u2011Fi.",
                           {.style = muted}));
    } else {
      std::vector<Widget> chips;
      for (std::size_t i = 0; i < ssids_.size(); ++i) {
        // The key contains the name, so equal names would give equal keys. addTyped() and
        // addCurrent() keep to this by refusing a name that is already listed.
        chips.push_back(Chip({.key = ValueKey("workflow-ssid-" + ssids_[i]),
                              .label = Text(ssids_[i]),
                              .onDeleted = [this, i] {
                                // The index was fixed when the chip was built, and the list may
                                // have shrunk since. With two names, a second delete of index 1
                                // before the rebuild finds a size of 1 and does nothing, where an
                                // unchecked erase would run past the end.
                                setState([&] {
                                  if (i < ssids_.size())
                                    ssids_.erase(ssids_.begin() + static_cast<std::ptrdiff_t>(i));
                                });
                              }}));
      }
      items.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)}));
    }
    items.push_back(Divider());
    items.push_back(heading("Machine shipping"));
    items.push_back(
        Text("Quality must sign off inspection stops before a machine can ship. "
             "Require the shipping fields below and optionally post a "
             "customer-visible status update.",
             {.style = muted}));
    items.push_back(toggle("workflow-require-shipping", "Require shipping info to ship",
                           settings_.requireShippingInfoToShip, [this](bool on) {
                             return settings_.copyWith({.requireShippingInfoToShip = on});
                           }));
    items.push_back(toggle(
        "workflow-notify-customer", "Post customer status on ship", settings_.notifyCustomerOnShip,
        [this](bool on) { return settings_.copyWith({.notifyCustomerOnShip = on}); }));
    items.push_back(heading("Required shipping fields"));
    std::vector<Widget> fieldChips;
    // Chips come from the label table, not from the stored list. A stored key that has no label
    // therefore gets no chip, but it stays in requiredShippingFields and is saved back.
    for (const auto& [key, label] : OrgWorkflowSettings::shippingFieldLabels()) {
      const auto& fields = settings_.requiredShippingFields;
      const bool selected = std::find(fields.begin(), fields.end(), key) != fields.end();
      // The handler takes its own copy of the key because it runs long after this loop has ended.
      fieldChips.push_back(Chip({.key = ValueKey("workflow-ship-" + key),
                                 .label = Text(label),
                                 .selected = selected,
                                 .onSelected = [this, key](bool on) { toggleField(key, on); }}));
    }
    items.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(fieldChips)}));
    // The infinite width stretches the button across the column. While a save runs it gets an
    // empty handler, and save() tests the same flag itself, which covers a tap that arrives before
    // the rebuild.
    items.push_back(SizedBox(
        {.width = std::numeric_limits<double>::infinity(),
         .child = FilledButton({.key = ValueKey("workflow-save"),
                                .onPressed = saving_ ? std::function<void()>() : [this] { save(); },
                                .child = Text(saving_ ? "Saving\u2026" : "Save settings")})}));
    return settingsFormColumn(context, "workflow-list", 720, std::move(items));
  }

  // Edits a copy of the list and then swaps it in. Switching on a key already present, or off one
  // that is absent, changes nothing. New keys go to the end, so the order is that of selection:
  // from carrier, pallet_count, switching carrier off and notes on gives pallet_count, notes.
  void toggleField(const std::string& key, bool on) {
    auto fields = settings_.requiredShippingFields;
    auto at = std::find(fields.begin(), fields.end(), key);
    if (on && at == fields.end()) fields.push_back(key);
    if (!on && at != fields.end()) fields.erase(at);
    setState([&] { settings_ = settings_.copyWith({.requiredShippingFields = fields}); });
  }

  // The name is normalized before it is compared or stored, so "Shop" typed with its quotes is
  // added without them. If nothing is left after that, the method returns and the field keeps its
  // text; a duplicate clears the field but adds nothing.
  void addTyped() {
    const std::string name = NetworkAccessService::normalizeSsid(ssid_->text());
    if (name.empty()) return;
    setState([&] {
      if (!holdsIgnoringCase(ssids_, name)) ssids_.push_back(name);
      ssid_->setText("");
    });
  }

  Task<> addCurrent() {
    const std::optional<std::string> name =
        co_await NetworkAccessService::instance().currentWifiSsid();
    // The screen may have been closed during the wait, and both setState and the notice need it
    // mounted.
    if (!mounted()) co_return;
    // A missing name and an empty one are treated alike: the user gets a hint and the list stays
    // as it was.
    if (!name || name->empty()) {
      notice("Could not read Wi\u2011Fi name. On Android, location permission is required.");
      co_return;
    }
    // A network already listed is passed over silently, without a rebuild.
    if (!holdsIgnoringCase(ssids_, *name)) setState([&] { ssids_.push_back(*name); });
  }

  // Does not wait for the snack bar, so the caller finishes at once. It looks up the messenger
  // through context(), so callers that have awaited something must check mounted() first.
  void notice(const std::string& text) {
    base::unawaited(
        ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(text)})));
  }

  // Replaces every working copy except the half-typed network name in ssid_. It does not call
  // setState itself; load() wraps it in one.
  void show(const OrgWorkflowSettings& s) {
    settings_ = s;
    ssids_ = s.allowedWifiSsids;
    // Stored values exactly, so that saving without an edit changes nothing.
    minutes_->setText(std::to_string(s.timeChangeAutoApproveThresholdMinutes));
    // The text must read back as the same amount, since save() parses the fields even if nobody
    // touched them: 49.99 is shown as "49.99" and 200 as "200".
    autoUnder_->setText(s.reimbursementAutoApproveUnderUsd.toString());
    managerLimit_->setText(s.reimbursementManagerApproveLimitUsd.toString());
    ownerOver_->setText(s.reimbursementRequireOwnerOverUsd.toString());
  }

  // Both flags change before load() starts, because load() touches them only when it ends. Without
  // this the old error would stay on screen during the new attempt.
  void retry() {
    setState([&] {
      loadError_.reset();
      loading_ = true;
    });
    load();
  }

  // Serves both the first read and each retry. A failure of any type is caught and turned into
  // text for the error view, so nothing escapes to initState() or the retry button.
  Task<> load() {
    const auto& a = widget().actions;
    OrgWorkflowSettings loaded;
    try {
      loaded =
          co_await (a.load ? a.load() : OrgWorkflowSettingsService::instance().getSettings(true));
    } catch (...) {
      // The text is made inside the handler because std::current_exception() yields the exception
      // only while it is being handled.
      const std::string failure = failureText(std::current_exception());
      if (!mounted()) co_return;
      setState([&] {
        loading_ = false;
        loadError_ = failure;
      });
      co_return;
    }
    if (!mounted()) co_return;
    // Filling the fields and ending the loading state happen in one step, so the form is not built
    // with blank fields.
    setState([&] {
      show(loaded);
      loading_ = false;
    });
  }

  Task<> save() {
    if (saving_) co_return;
    // The record is a snapshot taken before the wait begins. A field that cannot be read falls
    // back to a fixed default, not to the value loaded earlier: minutes "abc" saves 15, and
    // clearing a stored 49.99 saves 50. The network names come from ssids_, since the list inside
    // settings_ is not updated by chip edits.
    const OrgWorkflowSettings record = settings_.copyWith(
        {.timeChangeAutoApproveThresholdMinutes = typedWhole(minutes_->text()).value_or(15),
         .reimbursementAutoApproveUnderUsd =
             typedDecimal(autoUnder_->text()).value_or(Money::fromInt(50)),
         .reimbursementManagerApproveLimitUsd =
             typedDecimal(managerLimit_->text()).value_or(Money::fromInt(200)),
         .reimbursementRequireOwnerOverUsd =
             typedDecimal(ownerOver_->text()).value_or(Money::fromInt(500)),
         .allowedWifiSsids = ssids_});
    setState([&] { saving_ = true; });
    const auto& a = widget().actions;
    std::optional<std::string> error;
    // A save can fail in two ways, by returning a message or by throwing. Both end up in error,
    // and an empty error means the record was stored.
    try {
      error = co_await (a.save ? a.save(record)
                               : OrgWorkflowSettingsService::instance().saveSettings(record));
    } catch (...) {
      error = failureText(std::current_exception());
    }
    if (!mounted()) co_return;
    setState([&] {
      saving_ = false;
      // After a failure the edits stay in place, so the user can press save again without
      // retyping.
      if (!error) settings_ = record;
    });
    notice(error ? *error : "Workflow settings saved.");
  }

  // loading_ starts as true so that the first build shows the spinner and not a form of default
  // values.
  bool loading_ = true, saving_ = false;
  std::optional<std::string> loadError_;
  OrgWorkflowSettings settings_;
  // The names being edited. They differ from settings_.allowedWifiSsids from the first chip edit
  // until a save succeeds.
  std::vector<std::string> ssids_;
  std::shared_ptr<TextEditingController> minutes_, autoUnder_, managerLimit_, ownerOver_, ssid_;
};

}  // namespace

// Inside the initializer, std::move(actions) refers to the parameter, which hides the member of
// the same name.
WorkflowSettingsScreen::WorkflowSettingsScreen(WorkflowSettingsActions actions, ui::Key key)
    : StatefulWidget(std::move(key)), actions(std::move(actions)) {}

std::shared_ptr<ui::StateBase> WorkflowSettingsScreen::createState() const {
  return std::make_shared<WorkflowSettingsState>();
}

}  // namespace app
