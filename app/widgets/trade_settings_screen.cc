/*
 * Lets a user set the primary trade, the homeowner default, the job ID numbering and the list of
 * quick picks. The state loads all of it through a table of replaceable actions and shows a
 * spinner until the last read is in. Edits to the quick picks change the state first and then go
 * through persist, which saves names, resources and steps together. Changing the trade or
 * resetting replaces the list in the service, so the screen reads it back afterwards. Work resumed
 * after a wait checks mounted() before it touches the state, as the screen may have been closed
 * meanwhile.
 */
#include "app/widgets/trade_settings_screen.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <utility>

#include "app/admin/settings/quick_pick_steps_editor.h"
#include "app/admin/settings/settings_form.h"
#include "app/services/identity/auth_service.h"
#include "app/services/pricebook/pricebook_service.h"
#include "app/services/resources/job_resource_service.h"
#include "app/services/settings/trade_config.h"
#include "app/utils/failure_text.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/confirm_dialog.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dismissible.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/reorderable.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {

// Maps a trade key to the pricebook set that can be loaded for it. The two do not always share a
// name: "landscaping" gives lawnCare. The comparison is exact, including case.
std::optional<TradeType> pricebookStarterFor(const std::string& trade) {
  static const std::pair<const char*, TradeType> kSets[] = {
      {"automotive", TradeType::auto_},  {"hvac", TradeType::hvac},
      {"plumbing", TradeType::plumbing}, {"electrical", TradeType::electrical},
      {"cleaning", TradeType::cleaning}, {"landscaping", TradeType::lawnCare},
      {"roofing", TradeType::roofing},   {"painting", TradeType::painting},
      {"general", TradeType::general},
  };
  for (const auto& [key, set] : kSets)
    if (trade == key) return set;
  // A trade without a set is a normal case; offerPricebook then ends without asking anything.
  return std::nullopt;
}

namespace {

using namespace ui;

const IconData kDragIndicator{0xe945};
const IconData kRestart{0xf053};
const IconData kVerifiedUser{0xe8e8};
const IconData kEdit{0xe3c9};

// Reads a whole number for the live preview, where half-typed text is common and must give no
// value instead of an error.
std::optional<long long> wholeNumber(const std::string& text) {
  const std::string t = trimText(text);
  long long value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // All three tests are needed: empty text, a value that is malformed or too large for long long,
  // and leftover characters. So " 7 " gives 7, while "12a" stops at the "a" and gives nothing.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return value;
}

// The zero-pad width: the numbering pads to 1 up to 12 digits.
NumberRules padLengthRules() {
  return {.kind = NumberKind::integer,
          .zero = false,
          .required = true,
          .check = [](double width) -> std::optional<std::string> {
            // Covers the upper end only: 12 passes and 13 gets the message. Zero and empty input
            // are left to the zero and required settings above.
            if (width > 12) return std::string("Use 1 to 12 digits.");
            return std::nullopt;
          }};
}

NumberRules nextNumberRules() {
  // Sets no upper limit of its own, unlike the width rules.
  return {.kind = NumberKind::integer, .zero = false, .required = true};
}

template <typename Map>
void eraseKey(Map& map, const std::string& name) {
  // These maps are sequences of name and value pairs, so removal is a linear pass that shifts the
  // kept entries forward and cuts off the rest. A name that is absent changes nothing.
  map.erase(std::remove_if(map.begin(), map.end(), [&](const auto& e) { return e.first == name; }),
            map.end());
}

template <typename Map, typename Value>
void put(Map& map, const std::string& name, Value value) {
  // Overwrites in place when the name exists, which keeps its position and avoids a second entry
  // for it; otherwise the pair goes to the end.
  for (auto& e : map) {
    if (e.first == name) {
      e.second = std::move(value);
      return;
    }
  }
  map.emplace_back(name, std::move(value));
}

// The "Add quick pick" dialog; its field lives as long as the dialog.
class AddPickDialog : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};

class AddPickDialogState : public State<AddPickDialog> {
 public:
  void initState() override { controller_ = TextEditingController::create(""); }
  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    // Shared by the done key and the Add button. It closes the dialog with the trimmed text, which
    // may be empty, while Cancel closes it with no result; addPick treats both as nothing to add.
    auto done = [this, ctx] { Navigator::pop(*ctx, trimText(controller_->text())); };
    return AlertDialog(
        {.title = Text("Add quick pick"),
         .content = TextField({.key = ValueKey("trade-settings-add-field"),
                               .controller = controller_,
                               .decoration = {.hintText = "Job name\u2026"},
                               .autofocus = true,
                               .inputFormatters = {formatters::capitalizeWords()},
                               .onSubmitted = [done](const std::string&) { done(); }}),
         .actions = {TextButton({.key = ValueKey("trade-settings-add-cancel"),
                                 .onPressed = [ctx] { Navigator::pop(*ctx); },
                                 .child = Text("Cancel")}),
                     FilledButton({.key = ValueKey("trade-settings-add-confirm"),
                                   .onPressed = done,
                                   .child = Text("Add")})}});
  }

 private:
  std::shared_ptr<TextEditingController> controller_;
};

std::shared_ptr<StateBase> AddPickDialog::createState() const {
  return std::make_shared<AddPickDialogState>();
}

// The app's own services behind every member the caller left empty.
TradeSettingsActions withDefaults(TradeSettingsActions a) {
  // Each member is tested on its own, so a caller can replace one action and keep the app's
  // services for the others. The instance() calls sit inside the lambdas, so a service is first
  // reached when its action runs.
  if (!a.primaryTrade)
    a.primaryTrade = [] { return QuickPickService::instance().getPrimaryTrade(); };
  if (!a.quickPicks) a.quickPicks = [] { return QuickPickService::instance().getQuickPicks(); };
  if (!a.customSteps) a.customSteps = [] { return QuickPickService::instance().getCustomSteps(); };
  if (!a.customResources)
    a.customResources = [] { return QuickPickService::instance().getCustomResources(); };
  if (!a.requireHomeowner)
    a.requireHomeowner = [] {
      return QuickPickService::instance().getRequireHomeownerVerification();
    };
  if (!a.jobIdSettings) a.jobIdSettings = [] { return JobIdService::instance().getSettings(true); };
  if (!a.saveQuickPicks) {
    a.saveQuickPicks = [](std::vector<std::string> n, QuickPickResourcesMap r,
                          QuickPickStepsMap s) {
      return QuickPickService::instance().saveQuickPicks(std::move(n), std::move(r), std::move(s));
    };
  }
  if (!a.setPrimaryTrade)
    a.setPrimaryTrade = [](std::string t) {
      return QuickPickService::instance().setPrimaryTrade(std::move(t));
    };
  if (!a.resetToTradeDefaults)
    a.resetToTradeDefaults = [] { return QuickPickService::instance().resetToTradeDefaults(); };
  if (!a.setRequireHomeowner) {
    a.setRequireHomeowner = [](bool v) {
      return QuickPickService::instance().setRequireHomeownerVerification(v);
    };
  }
  if (!a.saveJobIdSettings) {
    a.saveJobIdSettings = [](JobIdSettings s) { return JobIdService::instance().saveSettings(s); };
  }
  if (!a.seedPricebook) {
    a.seedPricebook = [](TradeType t) { return PricebookService::instance().seedFromTrade(t); };
  }
  if (!a.loadResourceCatalog) {
    a.loadResourceCatalog = [] { return JobResourceService::instance().loadCatalog(); };
  }
  if (!a.canManage) a.canManage = [] { return AuthService::instance().canManageOrganization(); };
  return a;
}

class TradeSettings : public StatefulWidget {
 public:
  // Filling the gaps here means the state can call any action without testing it for empty first.
  explicit TradeSettings(TradeSettingsActions actions, Key key)
      : StatefulWidget(std::move(key)), actions(withDefaults(std::move(actions))) {}
  TradeSettingsActions actions;
  std::shared_ptr<StateBase> createState() const override;
};

class TradeSettingsState : public State<TradeSettings> {
 public:
  void initState() override {
    // Starting texts that agree with the initial preview; load overwrites them with the stored
    // settings.
    prefix_ = TextEditingController::create("JOB");
    digits_ = TextEditingController::create("3");
    next_ = TextEditingController::create("1");
    load();
  }

  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    std::vector<Widget> actions;
    // Reset is held back until loading ends, since its dialog names the trade and before that
    // trade_ is just the starting value.
    if (!loading_) {
      actions.push_back(TextButton({.key = ValueKey("trade-settings-reset"),
                                    .onPressed = [this] { reset(); },
                                    .child = Row({.mainAxisSize = MainAxisSize::min,
                                                  .spacing = 6,
                                                  .children = {Icon(kRestart), Text("Reset")}})}));
    }
    return Scaffold({.appBar = BaltruneAppBar(
                         {.title = "Job Quick Picks & IDs",
                          .actions = std::move(actions),
                          .leading = IconButton(
                              {.key = ValueKey("trade-settings-back"),
                               .onPressed = [ctx] { base::unawaited(Navigator::maybePop(*ctx)); },
                               .child = Icon(Icons::arrow_back)})}),
                     .body = loading_ ? Center(CircularProgressIndicator(
                                            {.key = ValueKey("trade-settings-loading")}))
                                      : form(context)});
  }

 private:
  // Looks the actions up through the current widget, so a rebuilt widget with other actions takes
  // effect at the next call.
  const TradeSettingsActions& a() const { return widget().actions; }

  Widget form(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    const auto muted = theme.bodyMedium().merge({.color = theme.secondaryText()});
    auto heading = [&](const char* text) { return Text(text, {.style = theme.titleMedium()}); };
    // Asked again on each build. Without the right to manage, the numbering fields are disabled
    // and a note takes the place of the save button, while the rest of the form stays usable.
    const bool manage = a().canManage();
    const bool idsEnabled = manage && !busy_;

    std::vector<DropdownMenuItem<std::string>> trades;
    for (const auto& key : TradeConfig::sortedKeys())
      trades.push_back({.value = key, .child = Text(TradeConfig::labelFor(key))});
    const auto keys = TradeConfig::sortedKeys();
    // A stored trade that is not among the keys is shown as no selection, so the dropdown is not
    // given a value that none of its items has.
    const bool known = std::find(keys.begin(), keys.end(), trade_) != keys.end();

    std::vector<Widget> items{
        heading("Primary trade"),
        Text("Sets the default quick picks when creating a new job. You can always customise "
             "the list below.",
             {.style = muted}),
        DropdownButton<std::string>(
            {.key = ValueKey("trade-settings-trade"),
             .value = known ? std::optional<std::string>(trade_) : std::nullopt,
             .items = std::move(trades),
             .onChanged = busy_ ? std::function<void(std::optional<std::string>)>()
                                : [this](std::optional<std::string> v) {
                                    // Picking the current trade again is ignored; otherwise it
                                    // would ask the user to give up their custom list for no
                                    // change.
                                    if (v && *v != trade_) changeTrade(*v);
                                  },
             .isExpanded = true}),
        Divider(),
        heading("Job defaults"),
        Text("Applied when someone opens New Job. Each job can still override this on the form.",
             {.style = muted}),
        SwitchListTile(
            {.key = ValueKey("trade-settings-homeowner"),
             .value = homeowner_,
             .onChanged = busy_ ? std::function<void(bool)>()
                                : [this](bool on) { setHomeowner(on); },
             .title = Text("Require homeowner verification"),
             .subtitle = Text("Tech confirms the homeowner or authorized adult on site before / "
                              "during the visit."),
             .secondary = Icon(kVerifiedUser)}),
        Divider(),
        heading("Job ID numbering"),
        Text("New jobs get the next incremental ID (no duplicates). Dispatchers can still edit "
             "the ID on the create form.",
             {.style = muted}),
        TextField({.key = ValueKey("trade-settings-prefix"),
                   .controller = prefix_,
                   .decoration = {.labelText = "Prefix", .hintText = "JOB"},
                   .enabled = idsEnabled,
                   .inputFormatters = {formatters::upperCase()},
                   .onChanged = [this](const std::string&) { refreshPreview(); }}),
        Form({.key = idNumbers_,
              .child = Row({.crossAxisAlignment = CrossAxisAlignment::start,
                            .spacing = 12,
                            .children = {Expanded({.child = idNumberField(
                                                       "trade-settings-digits", digits_, "Digits",
                                                       "3", "Zero-pad width", padLengthRules(),
                                                       idsEnabled)}),
                                         Expanded({.child = idNumberField(
                                                       "trade-settings-next", next_, "Next number",
                                                       "1", "Minimum sequence", nextNumberRules(),
                                                       idsEnabled)})}})}),
        Row({.children = {Text("Preview: "),
                          Text(preview_, {.key = ValueKey("trade-settings-preview"),
                                          .style = theme.bodyMedium().merge(
                                              {.color = theme.primary()})})}}),
    };
    if (manage) {
      items.push_back(
          FilledButton({.key = ValueKey("trade-settings-save-ids"),
                        .onPressed = busy_ ? std::function<void()>() : [this] { saveJobIds(); },
                        .child = Text("Save job ID settings")}));
    } else {
      items.push_back(Text("Only admins can change the numbering system.", {.style = muted}));
    }
    items.push_back(Divider());
    items.push_back(Row(
        {.children = {Expanded({.child = heading("Quick picks")}),
                      TextButton({.key = ValueKey("trade-settings-add"),
                                  .onPressed = [this] { addPick(); },
                                  .child = Row({.mainAxisSize = MainAxisSize::min,
                                                .spacing = 6,
                                                .children = {Icon(Icons::add), Text("Add")}})})}}));
    items.push_back(
        Text("These chips fill the job title on New Job. Tap a pick to rename it, edit the steps, "
             "and assign a work station, specialty tool, truck, or technician. Duplicate copies "
             "all of that. Swipe to delete.",
             {.style = muted}));
    std::vector<Widget> rows;
    // Rows carry their index, which the drag handle and the edit and copy buttons use, so they are
    // rebuilt from picks_ each time.
    for (std::size_t i = 0; i < picks_.size(); ++i) rows.push_back(pickRow(context, i));
    // Default handles are off because pickRow supplies its own drag icon, leaving the rest of the
    // row to tapping and swiping.
    items.push_back(
        ReorderableListView({.buildDefaultDragHandles = false,
                             .onReorder = [this](int from, int to) { movePick(from, to); },
                             .children = std::move(rows)}));
    items.push_back(Text("Preview", {.style = theme.titleSmall()}));
    std::vector<Widget> chips;
    for (const auto& name : picks_)
      chips.push_back(Chip({.key = ValueKey("quick-pick-chip-" + name), .label = Text(name)}));
    items.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)}));
    return settingsFormColumn(context, "trade-settings-list", 720, std::move(items));
  }

  Widget pickRow(BuildContext& context, std::size_t i) {
    const auto& theme = WexloomTheme::of(context);
    const std::string name = picks_[i];
    // Steps are resolved for the current trade as well as the name, with the same call that fills
    // the editor, so the count agrees with what opens on a tap.
    const auto count = QuickPickSteps::resolve(steps_, name, trade_).size();
    std::string subtitle = count == 1 ? "1 step" : std::to_string(count) + " steps";
    const auto res = QuickPickResources::resolve(resources_, name);
    // The resource part is added just when there is something to count, so a bare pick reads "3
    // steps" with no trailing dot.
    if (!res.empty()) subtitle += " \u00b7 " + AssignedResource::countLabel(res);
    // The key joins index and name, for example "pick_2_Drain repair", so a row that moves or is
    // renamed is a new item to the framework. Deleting goes by name, while editing and copying go
    // by index.
    return Dismissible(
        {.key = ValueKey("pick_" + std::to_string(i) + "_" + name),
         .background = Container(
             {.color = theme.error(),
              .child = Align({.alignment = Alignments::centerRight,
                              .child = Padding({.padding = EdgeInsets::all(16),
                                                .child = Icon(Icons::delete_outline,
                                                              {.color = ui::Colors::white})})})}),
         .direction = DismissDirection::endToStart,
         .onDismissed = [this, name](DismissDirection) { deletePick(name); },
         .child = ListTile(
             {.key = ValueKey("quick-pick-row-" + name),
              .leading = ReorderableDragStartListener(
                  {.index = static_cast<int>(i), .child = Icon(kDragIndicator)}),
              .title = Text(name),
              .subtitle = Text(subtitle),
              .trailing = Row({.mainAxisSize = MainAxisSize::min,
                               .children = {IconButton({.key = ValueKey("quick-pick-copy-" + name),
                                                        .onPressed = [this, i] { duplicateRow(i); },
                                                        .tooltip = "Duplicate",
                                                        .child = Icon(Icons::content_copy)}),
                                            IconButton({.key = ValueKey("quick-pick-edit-" + name),
                                                        .onPressed = [this, i] { editPick(i); },
                                                        .tooltip = "Edit name and steps",
                                                        .child = Icon(kEdit)})}}),
              .onTap = [this, i] { editPick(i); }})});
  }

  // Shared by the two fields inside the Form. Their rules are applied by validate() in saveJobIds;
  // typing in them merely refreshes the preview.
  Widget idNumberField(const char* key, const std::shared_ptr<TextEditingController>& controller,
                       const char* label, const char* hint, const char* helper, NumberRules rules,
                       bool enabled) {
    return NumberFormField({.key = ValueKey(key),
                            .controller = controller,
                            .decoration = {.labelText = label, .hintText = hint, .helperText = helper},
                            .rules = std::move(rules),
                            .enabled = enabled,
                            .onChanged = [this](const std::string&) { refreshPreview(); }});
  }

  // Turns the three texts into settings in two ways: leniently for the preview and strictly for a
  // save. Call it with forSave set only straight after the form has validated, because the numbers
  // are then dereferenced without a test.
  JobIdSettings typedSettings(bool forSave) const {
    std::string prefix = trimText(prefix_->text());
    if (!forSave && prefix.empty()) prefix = "JOB";
    // A save has its numbers checked by their fields.
    if (forSave)
      return {prefix, static_cast<int>(*readNumber(digits_->text(), NumberKind::integer)),
              static_cast<std::int64_t>(*readNumber(next_->text(), NumberKind::integer))};
    // Unreadable text falls back to 3 and 1, so clearing both fields previews the same number as
    // typing those values.
    return {prefix, static_cast<int>(wholeNumber(digits_->text()).value_or(3)),
            wholeNumber(next_->text()).value_or(1)};
  }

  void refreshPreview() {
    const auto s = typedSettings(false);
    // Formats the next number itself, so the preview is the ID that these settings would give at
    // that number.
    setState([&] { preview_ = JobIdService::format(s, s.nextNumber); });
  }

  void notice(const std::string& text, bool error = false) {
    // Callers may come here after a wait without checking first; a closed screen drops the
    // message, as there is no context left to show it in.
    if (!mounted()) return;
    const auto& theme = WexloomTheme::of(context());
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text),
                  .backgroundColor = error ? std::optional<Color>(theme.error()) : std::nullopt})));
  }

  // Reads the six values one after another into locals and applies them in a single setState, so
  // the form never appears with part of its data.
  Task<> load() {
    const std::string trade = co_await a().primaryTrade();
    auto picks = co_await a().quickPicks();
    auto steps = co_await a().customSteps();
    auto resources = co_await a().customResources();
    const bool homeowner = co_await a().requireHomeowner();
    const JobIdSettings ids = co_await a().jobIdSettings();
    if (!mounted()) co_return;
    setState([&] {
      trade_ = trade;
      picks_ = std::move(picks);
      steps_ = std::move(steps);
      resources_ = std::move(resources);
      homeowner_ = homeowner;
      // The controllers are filled before loading_ turns false, so the fields first appear with
      // the stored numbering. The preview comes straight from the loaded settings and does not
      // parse the texts.
      prefix_->setText(ids.prefix);
      digits_->setText(std::to_string(ids.padLength));
      next_->setText(std::to_string(ids.nextNumber));
      preview_ = JobIdService::format(ids, ids.nextNumber);
      loading_ = false;
    });
  }

  // Re-reads the list after the service replaced it; the failure reaches the caller.
  Task<> reloadPicks() {
    // All three reads finish before any of them is applied, so a failure midway leaves the old
    // picks with their own steps and resources.
    auto picks = co_await a().quickPicks();
    auto steps = co_await a().customSteps();
    auto resources = co_await a().customResources();
    if (!mounted()) co_return;
    setState([&] {
      picks_ = std::move(picks);
      steps_ = std::move(steps);
      resources_ = std::move(resources);
    });
  }

  // Lifts the lock on the controls; does nothing once the screen is gone, so it can be called from
  // a catch block.
  void endBusy() {
    if (mounted()) setState([&] { busy_ = false; });
  }

  // Asks, stores the trade, reads back the list that came with it, and then offers the matching
  // pricebook. The trade is taken by value because it is still needed after several waits.
  Task<> changeTrade(std::string next) {
    const std::string label = TradeConfig::labelFor(next);
    const bool yes = co_await confirmDialog(
        context(), {.title = "Change trade?",
                    .message = "Changing to \"" + label +
                               "\" will reset your quick-pick list to that trade's defaults. Your "
                               "existing custom picks will be lost.\n\nContinue?",
                    .confirmLabel = "Change",
                    .keyPrefix = "trade-change"});
    // The dialog may outlast the screen, so both the answer and the screen are checked before
    // anything is written.
    if (!yes || !mounted()) co_return;
    setState([&] { busy_ = true; });
    try {
      co_await a().setPrimaryTrade(next);
      auto picks = co_await a().quickPicks();
      auto steps = co_await a().customSteps();
      auto resources = co_await a().customResources();
      if (!mounted()) co_return;
      // The trade changes together with its list. Setting it earlier would resolve the old picks
      // against the new trade while the reads are still running.
      setState([&] {
        trade_ = next;
        picks_ = std::move(picks);
        steps_ = std::move(steps);
        resources_ = std::move(resources);
        busy_ = false;
      });
    } catch (...) {
      // The controls are released before the failure is passed on, otherwise they would stay
      // disabled. As the throw leaves here, no pricebook is offered for a change that failed.
      endBusy();
      throw;
    }
    // Runs after busy_ has been cleared, so the form is not locked while the user thinks about the
    // offer.
    co_await offerPricebook(next);
  }

  Task<> offerPricebook(std::string trade) {
    const auto set = pricebookStarterFor(trade);
    // Also covers a screen closed during the trade change, before a dialog is opened on its
    // context.
    if (!set || !mounted()) co_return;
    const bool yes = co_await confirmDialog(
        context(), {.title = "Load pricebook defaults?",
                    .message = "Add flat-rate " + TradeConfig::labelFor(trade) +
                               " services to Finance \u2192 Pricebook? You can edit rates "
                               "afterward.",
                    .confirmLabel = "Load defaults",
                    .filledConfirm = true,
                    .keyPrefix = "trade-pricebook",
                    .cancelLabel = "Not now"});
    if (!yes || !mounted()) co_return;
    std::string text;
    try {
      const int n = co_await a().seedPricebook(*set);
      // A count below 1 is read as a pricebook that already has items, so the message points to
      // the refresh instead of reporting zero loaded.
      text = n < 1 ? "Pricebook already has items \u2014 open Finance \u2192 Pricebook \u2192 "
                     "Load trade defaults to refresh."
                   : "Loaded " + std::to_string(n) +
                         " pricebook items. Edit rates in Finance \u2192 Pricebook.";
    } catch (...) {
      // A failure here becomes the message text, because the trade change has already succeeded
      // and should not look undone.
      text = "Could not load pricebook: " + failureText(std::current_exception());
    }
    notice(text);
  }

  Task<> setHomeowner(bool value) {
    // Kept before the switch is flipped; the new value shows at once while the write is running,
    // and this is what a refusal goes back to.
    const bool before = homeowner_;
    setState([&] {
      homeowner_ = value;
      busy_ = true;
    });
    // A refusal arrives as a returned message and is shown to the user; an exception is a separate
    // path that is passed on after the controls are released.
    std::optional<std::string> error;
    try {
      error = co_await a().setRequireHomeowner(value);
    } catch (...) {
      endBusy();
      throw;
    }
    if (!mounted()) co_return;
    // A refused write must not leave the switch showing a value that was never stored.
    setState([&] {
      busy_ = false;
      if (error) homeowner_ = before;
    });
    if (error) notice(*error, true);
  }

  Task<> saveJobIds() {
    // A width or next number that is no whole number the numbering can use is refused under its
    // field, never stored as another one.
    if (!idNumbers_.currentState() || !idNumbers_.currentState()->validate()) co_return;
    // Nothing is awaited between the check and this read, so the texts are the ones that were just
    // validated.
    const JobIdSettings s = typedSettings(true);
    setState([&] { busy_ = true; });
    std::optional<std::string> error;
    try {
      error = co_await a().saveJobIdSettings(s);
    } catch (...) {
      // Folded into the same variable as a refusal, so both end in one error notice and the
      // controls are released on one path.
      error = failureText(std::current_exception());
    }
    if (!mounted()) co_return;
    setState([&] { busy_ = false; });
    // Typed text may differ from its number, as with surrounding spaces, so the preview is worked
    // out again from the fields.
    refreshPreview();
    if (error) {
      notice(*error, true);
    } else {
      notice("Job ID settings saved.");
    }
  }

  // Keeps the trade and restores its default picks. The service does the replacing, and
  // reloadPicks brings the result back to the screen.
  Task<> reset() {
    const bool yes = co_await confirmDialog(
        context(),
        {.title = "Reset to defaults?",
         .message = "This will restore the default quick picks for \"" +
                    TradeConfig::labelFor(trade_) + "\". Your customisations will be lost.",
         .confirmLabel = "Reset",
         .keyPrefix = "trade-reset"});
    if (!yes || !mounted()) co_return;
    setState([&] { busy_ = true; });
    try {
      co_await a().resetToTradeDefaults();
      co_await reloadPicks();
    } catch (...) {
      // Needed for a failure of either step, since both the reset and the re-read run while the
      // controls are locked.
      endBusy();
      throw;
    }
    endBusy();
  }

  // Gives whether the write went through without a message.
  Task<bool> persist() {
    // Names, resources and steps go in one call, because the two maps are keyed by name and would
    // no longer fit a list saved without them. Note the order: resources come before steps.
    std::optional<std::string> message = co_await a().saveQuickPicks(picks_, resources_, steps_);
    // Shown as an ordinary notice without the error colour; the bool tells the caller that a
    // message was given.
    if (message && mounted()) notice(*message);
    co_return !message;
  }

  Task<> addPick() {
    auto text = co_await showDialog<std::string>(
        context(),
        {.builder = [](BuildContext&) -> Widget { return std::make_shared<AddPickDialog>(); }});
    // Cancelling gives no text and confirming a blank field gives an empty one; both end here
    // without a notice.
    if (!mounted() || !text || text->empty()) co_return;
    // Names must be unique, as steps and resources are looked up by name and two equal picks would
    // share one entry.
    if (QuickPickSteps::nameTaken(picks_, *text)) {
      notice("\"" + *text + "\" is already a quick pick.");
      co_return;
    }
    setState([&] { picks_.push_back(*text); });
    co_await persist();
  }

  // Opens the editor for one pick and writes its draft back. The index can go stale during the two
  // waits, so it is checked again after each of them.
  Task<> editPick(std::size_t i) {
    if (i >= picks_.size()) co_return;
    const std::string name = picks_[i];
    std::vector<AssignedResource> catalog;
    try {
      catalog = co_await a().loadResourceCatalog();
    } catch (...) {
      // The catalog only feeds the resource choices, so without it the editor still opens and the
      // name and steps can be edited.
      catalog.clear();
    }
    // While the catalog loaded, the list may have been reordered or shortened; if another pick now
    // sits at this index, nothing is opened.
    if (!mounted() || i >= picks_.size() || picks_[i] != name) co_return;
    std::vector<std::string> others = picks_;
    // Removes the pick's own name, so that the editor does not take keeping it for a clash with
    // another pick.
    others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
    auto self = std::static_pointer_cast<TradeSettingsState>(shared_from_this());
    // The callback holds a weak pointer, so a stored copy of it does not keep the state alive; the
    // coroutine's own self does that while the editor is open.
    std::weak_ptr<TradeSettingsState> weak = self;
    // Duplicating from inside the editor inserts the copy after position i, so i still refers to
    // the pick being edited when the draft returns.
    auto draft = co_await openQuickPickStepsEditor(
        context(), {.initialName = name,
                    .initialSteps = QuickPickSteps::resolve(steps_, name, trade_),
                    .defaultSteps = TradeConfig::tasksForJobPick(name, trade_),
                    .initialResources = QuickPickResources::resolve(resources_, name),
                    .resourceCatalog = std::move(catalog),
                    .otherNames = std::move(others),
                    .onDuplicate = [weak, i](QuickPickDraft d) {
                      if (auto s = weak.lock()) s->duplicate(i, std::move(d));
                    }});
    if (!draft || !mounted() || i >= picks_.size()) co_return;
    setState([&] {
      // The entries are renamed first, then the draft is put under the new name. The other way
      // round, the rename would still have the old steps to move over what was just written.
      steps_ = QuickPickSteps::rename(steps_, name, draft->name, trade_);
      put(steps_, draft->name, draft->steps);
      resources_ = QuickPickResources::rename(resources_, name, draft->name);
      // No resources is stored as no entry rather than an empty one, so clearing them in the
      // editor removes what the pick had before.
      if (draft->resources.empty()) {
        eraseKey(resources_, draft->name);
      } else {
        put(resources_, draft->name, draft->resources);
      }
      picks_[i] = draft->name;
    });
    co_await persist();
  }

  void duplicateRow(std::size_t i) {
    if (i >= picks_.size()) return;
    const std::string& name = picks_[i];
    // Builds a draft from the stored values, so the copy button and the editor's duplicate action
    // share the same path.
    duplicate(i, {name, QuickPickSteps::resolve(steps_, name, trade_),
                  QuickPickResources::resolve(resources_, name)});
  }

 public:
  // Adds a copy of the draft beside its source and saves the list. The draft is taken by value,
  // since the source pick may change before the coroutine ends.
  Task<> duplicate(std::size_t i, QuickPickDraft d) {
    if (!mounted()) co_return;
    const std::string copy = QuickPickSteps::duplicateName(picks_, d.name);
    setState([&] {
      // The copy goes right after its source, limited to the end of the list: with 3 picks, index
      // 2 gives position 3, which appends, and a stale index 5 gives 3 as well.
      const std::size_t at = std::min(i + 1, picks_.size());
      picks_.insert(picks_.begin() + static_cast<std::ptrdiff_t>(at), copy);
      put(steps_, copy, d.steps);
      if (!d.resources.empty()) put(resources_, copy, d.resources);
    });
    const bool ok = co_await persist();
    // Confirmed only when the save brought no message, so this text does not cover the one persist
    // has just shown.
    if (ok) notice("Duplicated as " + copy);
  }

 private:
  // Takes the name by value, because the erase below destroys the string in picks_ that it came
  // from.
  Task<> deletePick(std::string name) {
    setState([&] {
      picks_.erase(std::remove(picks_.begin(), picks_.end(), name), picks_.end());
      // Steps and resources go along with the pick; left behind, they would attach themselves to a
      // later pick of the same name.
      eraseKey(steps_, name);
      eraseKey(resources_, name);
    });
    co_await persist();
  }

  void movePick(int from, int to) {
    if (from < 0 || from >= static_cast<int>(picks_.size())) return;
    // The target is counted with the pick still in the list, so taking it out moves later
    // positions down by one. For A, B, C, D, moving 0 to 3 becomes 2 and gives B, C, A, D; moving
    // 3 to 1 needs no change and gives A, D, B, C.
    if (to > from) --to;
    setState([&] {
      std::string pick = picks_[from];
      picks_.erase(picks_.begin() + from);
      // The size is read after the erase, so the clamp allows the position just past the last
      // remaining pick and nothing further.
      picks_.insert(picks_.begin() + std::clamp(to, 0, static_cast<int>(picks_.size())), pick);
    });
    // Not awaited: a further edit may start its own save meanwhile.
    persist();
  }

  // The first swaps the whole form for a spinner; the second disables the trade, homeowner and
  // numbering controls while a write is running.
  bool loading_ = true, busy_ = false, homeowner_ = false;
  std::string trade_ = "general";
  std::vector<std::string> picks_;
  // Both maps are keyed by the names in picks_, so adding, renaming or deleting a pick has to
  // update them in the same setState.
  QuickPickStepsMap steps_;
  QuickPickResourcesMap resources_;
  std::string preview_ = "JOB001";
  std::shared_ptr<TextEditingController> prefix_, digits_, next_;
  // Connects the Form around the two number fields with saveJobIds, which validates through it.
  GlobalKey<FormState> idNumbers_;
};

std::shared_ptr<StateBase> TradeSettings::createState() const {
  return std::make_shared<TradeSettingsState>();
}

}  // namespace

// Props with empty actions are enough, as the widget's constructor fills them in.
ui::Widget TradeSettingsScreen(TradeSettingsScreenProps p) {
  return std::make_shared<TradeSettings>(std::move(p.actions), std::move(p.key));
}

// The screen saves its own changes, so the result of the route is dropped.
base::Future<void> openTradeSettingsScreen(ui::BuildContext& context) {
  (void)co_await ui::Navigator::of(context, true).push(ui::PageRoute([](ui::BuildContext&) {
    return TradeSettingsScreen();
  }));
}

}  // namespace app
