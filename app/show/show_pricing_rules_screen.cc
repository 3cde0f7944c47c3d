/*
 * Lists the store's markup rules and lets the user add, edit, delete and switch them off, or
 * reprice the whole catalog. The list state loads rules, part types and the company markup
 * together, then hands a copy of one rule and the part types to an editor in a bottom sheet. The
 * editor saves through the same service and closes with true, which makes the list load again;
 * cancelling closes with false and changes nothing. Service calls are coroutines that keep an
 * exception until after the try block, then show it as text.
 */
#include "app/show/show_pricing_rules_screen.h"

#include <exception>
#include <utility>

#include "app/services/settings/organization_settings_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/real_text.h"
#include "app/utils/safe_numbers.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/modal_sheet_safe_area.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/snack_message.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {

using namespace ui;

namespace {

const IconData kPercentIcon{0xeb58};

// A null pointer selects the shared instance. A service that is passed in is only borrowed, so it
// must outlive the screen and any sheet opened from it.
ShowPricingService& serviceOr(ShowPricingService* s) {
  return s ? *s : ShowPricingService::instance();
}

// Changes ASCII letters only and leaves the bytes of other UTF-8 characters alone. That is enough
// for the scope labels, which save() puts in the middle of a sentence.
std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::vector<DropdownMenuItem<std::string>> choices(const std::vector<ShowChoice>& table) {
  std::vector<DropdownMenuItem<std::string>> items;
  for (const ShowChoice& c : table) items.push_back({.value = c.value, .child = Text(c.label)});
  return items;
}

// Holds the form's values while the sheet is open. Texts live in controllers, choices and switches
// in plain members, and the rule passed in is never modified: save() builds a new one from these
// values.
class RuleEditorState : public State<ShowRuleEditor> {
 public:
  void initState() override {
    // Without a rule the editor starts from its own defaults: 30% markup for a part type, 5%
    // undercut, no margin floor. These differ from a default ShowPricingRule, which has the scope
    // "default" and 0%.
    const auto& r = widget().rule;
    name_ = TextEditingController::create(r ? r->name.value_or("") : "");
    match_ = TextEditingController::create(r ? r->matchValue.value_or("") : "");
    markup_ = TextEditingController::create(r ? realToText(r->markupPercent) : "30.0");
    minMargin_ = TextEditingController::create(
        r && r->minMarginPercent ? realToText(*r->minMarginPercent) : "");
    marketDelta_ = TextEditingController::create(r ? realToText(r->marketDeltaPercent) : "5.0");
    scope_ = r ? r->scope : "part_type";
    rounding_ = r ? r->rounding : "none";
    marketStrategy_ = r ? r->marketStrategy : "ignore";
    preferCatalog_ = r ? r->preferCatalogPrice : true;
    active_ = r ? r->active : true;
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    auto muted = [&](const std::string& text, const char* key = "") {
      return Text(text, {.key = *key ? ValueKey(key) : Key(),
                         .style = theme.bodySmall().merge({.color = theme.secondaryText()})});
    };
    auto field = [&](const char* key, std::shared_ptr<TextEditingController> c, InputDecoration d,
                     TextInputType type = TextInputType::text) {
      return TextField({.key = ValueKey(key),
                        .controller = std::move(c),
                        .decoration = std::move(d),
                        .keyboardType = type});
    };
    // The change callback outlives this build, so target must point to a member of this state,
    // never to a local. The fallback is stored when the dropdown reports no value, which keeps the
    // member a usable choice.
    auto choice = [&](const char* key, const char* label, const std::string& value,
                      const std::vector<ShowChoice>& table, std::string* target,
                      const char* fallback) {
      return DropdownButton<std::string>(
          {.key = ValueKey(key),
           .value = value,
           .items = choices(table),
           .onChanged =
               [this, target, fallback](std::optional<std::string> v) {
                 setState([&] { *target = v.value_or(fallback); });
               },
           .decoration = {.labelText = label},
           .isExpanded = true});
    };

    std::vector<Widget> rows;
    rows.push_back(Text(widget().rule ? "Edit markup rule" : "New markup rule",
                        {.style = theme.titleMedium()}));
    rows.push_back(
        field("rule-name", name_, {.labelText = "Name (optional)", .hintText = "Fittings at 60%"}));
    rows.push_back(choice("rule-scope", "Applies to", scope_, ShowPricingRule::scopes(), &scope_,
                          "part_type"));
    // The scope decides which match input is built, if any; the default scope needs none. All
    // variants write to match_, so save() reads one place whatever the scope.
    if (scope_ == "part_type" || scope_ == "category") {
      const auto& types = widget().partTypes;
      // With no known part types there is nothing to pick from, so the user types one instead.
      if (types.empty()) {
        rows.push_back(
            field("rule-match", match_, {.labelText = "Part type", .hintText = "fitting"}));
      } else {
        std::vector<DropdownMenuItem<std::string>> items;
        for (const std::string& t : types) items.push_back({.value = t, .child = Text(t)});
        rows.push_back(
            DropdownButton<std::string>({.key = ValueKey("rule-match-type"),
                                         .value = match_->text(),
                                         .items = std::move(items),
                                         .onChanged =
                                             [this](std::optional<std::string> v) {
                                               // The controller stands in for a selection member
                                               // here. Setting it inside setState rebuilds the
                                               // dropdown, which takes its value from the
                                               // controller's text.
                                               setState([&] { match_->setText(v.value_or("")); });
                                             },
                                         .decoration = {.labelText = "Part type"},
                                         .isExpanded = true}));
      }
    } else if (scope_ == "supplier") {
      rows.push_back(
          field("rule-match", match_, {.labelText = "Supplier id"}, TextInputType::number));
    } else if (scope_ == "part") {
      rows.push_back(field("rule-match", match_, {.labelText = "Part id"}, TextInputType::number));
    }
    // Below -100 % a markup, or above 100 % an undercut, would price the part below zero.
    auto percent = [&](const char* key, std::shared_ptr<TextEditingController> c,
                       InputDecoration d, NumberRules rules) {
      // Sets the same number kind that save() passes to readNumber, so checking a field and
      // reading it treat the text alike.
      rules.kind = NumberKind::percent;
      return NumberFormField({.key = ValueKey(key),
                              .controller = std::move(c),
                              .decoration = std::move(d),
                              .rules = std::move(rules)});
    };
    // Negative markups are allowed as discounts on cost: -50% lists a $10 cost at $5. Exactly
    // -100% is refused too, because it would list the part at $0.
    rows.push_back(percent("rule-markup", markup_,
                           {.labelText = "Markup on cost",
                            .helperText = "A 50% markup on a $10 cost lists at $15.",
                            .suffixText = "%"},
                           {.negative = true,
                            .required = true,
                            .check = [](double v) -> std::optional<std::string> {
                              if (v <= -100) return "The markup must be above -100%.";
                              return std::nullopt;
                            }}));
    rows.push_back(choice("rule-rounding", "Rounding", rounding_, ShowPricingRule::roundings(),
                          &rounding_, "none"));
    // Not marked as required. When no number is read from this field, the rule is saved without a
    // floor.
    rows.push_back(percent("rule-min-margin", minMargin_,
                           {.labelText = "Never go below this margin (optional)",
                            .helperText = "Margin on the selling price, not on cost.",
                            .suffixText = "%"},
                           {}));
    rows.push_back(choice("rule-strategy", "Competitor prices", marketStrategy_,
                          ShowPricingRule::marketStrategies(), &marketStrategy_, "ignore"));
    // The field exists only for this strategy, so the form checks it only then. Its controller
    // keeps the text while the field is hidden, and save() still reads it.
    if (marketStrategy_ == "undercut_market")
      rows.push_back(percent("rule-delta", marketDelta_,
                             {.labelText = "Undercut by", .suffixText = "%"},
                             {.negative = true,
                              .required = true,
                              .check = [](double v) -> std::optional<std::string> {
                                // Both ends are allowed. Negative input is accepted by the number
                                // rules so that this check can answer it with the range.
                                if (v < 0 || v > 100)
                                  return "Undercut by must be between 0% and 100%.";
                                return std::nullopt;
                              }}));
    // Shown for every strategy that looks at the market, including the undercut, where it follows
    // the percent field.
    if (marketStrategy_ != "ignore")
      rows.push_back(
          muted("Uses competitor prices recorded against the part in the last 90 days. The margin "
                "floor still applies."));
    rows.push_back(SwitchListTile(
        {.key = ValueKey("rule-prefer-catalog"),
         .value = preferCatalog_,
         .onChanged = [this](bool on) { setState([&] { preferCatalog_ = on; }); },
         .title = Text("Keep hand-set catalog prices"),
         .subtitle = Text("When a part already has a price, use it instead of the markup.")}));
    rows.push_back(
        SwitchListTile({.key = ValueKey("rule-active"),
                        .value = active_,
                        .onChanged = [this](bool on) { setState([&] { active_ = on; }); },
                        .title = Text("Rule is on")}));
    // The cancel callback runs after build() has returned, so it captures a pointer to the
    // context; a plain copy of the reference name would not do. Popping false tells the list that
    // there is nothing to reload.
    BuildContext* ctx = &context;
    rows.push_back(
        Row({.mainAxisAlignment = MainAxisAlignment::end,
             .spacing = 8,
             .children = {TextButton({.key = ValueKey("rule-cancel"),
                                      .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                      .child = Text("Cancel")}),
                          FilledButton({.key = ValueKey("rule-save"),
                                        .onPressed = saving_ ? std::function<void()>()
                                                             : [this] { (void)save(); },
                                        .child = Text(saving_ ? "Saving\u2026" : "Save rule")})}}));
    return makeModalSheetSafeArea(
        {.child = Form({.key = form_, .child = sheetPanel(theme.secondaryBackground(), std::move(rows))}),
         .heightFactor = 0.92});
  }

 private:
  // Checks the input, builds the rule and closes the sheet only once the service has accepted it.
  // After a failure the sheet stays open with everything the user typed, so pressing the button
  // again retries with the same values.
  Task<> save() {
    // Fields that are not on screen have no validator in the form, so this covers just the inputs
    // built for the current scope and strategy.
    if (auto* f = form_.currentState(); f && !f->validate()) co_return;
    const std::string match = trimText(match_->text());
    // The match inputs have no validator of their own, so an empty one is caught here. Blanks
    // alone count as empty. For the scope "part_type" the message is "Say which part type this
    // applies to."
    if (scope_ != "default" && match.empty()) {
      const std::string label = ShowPricingRule::labelOf(ShowPricingRule::scopes(), scope_);
      snack(context(), "Say which " + lower(label) + " this applies to.");
      co_return;
    }
    // Zero is used when no number can be read. The markup field is required and has been validated
    // by now, but the undercut may be hidden and hold text that was never checked.
    const double markup = readNumber(markup_->text(), NumberKind::percent).value_or(0);
    const double delta = readNumber(marketDelta_->text(), NumberKind::percent).value_or(0);
    // Set only after the checks above, as their early returns would otherwise leave the button
    // stuck on "Saving". While it is set, build() gives the button an empty callback, so a second
    // press does not start another save.
    setState([&] { saving_ = true; });
    const std::string name = trimText(name_->text());
    const std::string minMargin = trimText(minMargin_->text());
    // An empty id marks a new rule, and an existing one keeps its id. A blank name is stored as
    // none, which makes the card show the scope instead. The default scope drops any match text
    // left over from another scope.
    ShowPricingRule rule{
        .id = widget().rule ? widget().rule->id : "",
        .name = name.empty() ? std::nullopt : std::optional(name),
        .scope = scope_,
        .matchValue = scope_ == "default" ? std::nullopt : std::optional(match),
        .markupPercent = markup,
        .minMarginPercent = readNumber(minMargin, NumberKind::percent),
        .rounding = rounding_,
        .preferCatalogPrice = preferCatalog_,
        .marketStrategy = marketStrategy_,
        .marketDeltaPercent = delta,
        .active = active_};
    // The exception is kept so that the pop below stays outside the try block: an error while
    // closing the sheet is not reported as a failed save.
    std::exception_ptr failure;
    try {
      co_await serviceOr(widget().service).saveRule(std::move(rule));
    } catch (...) {
      failure = std::current_exception();
    }
    // The true result is what makes edit() reload the list.
    if (!failure) {
      Navigator::pop(context(), true);
      co_return;
    }
    // Turns the button back on before the message appears, so the user can try again.
    setState([&] { saving_ = false; });
    snack(context(), "Could not save: " + failureText(failure));
  }

  std::shared_ptr<TextEditingController> name_, match_, markup_, minMargin_, marketDelta_;
  GlobalKey<FormState> form_;
  std::string scope_, rounding_, marketStrategy_;
  bool preferCatalog_ = true, active_ = true, saving_ = false;
};

// Owns the loaded rules and the state of the page. A change goes to the service first and the list
// is then read again, so rules_ is never edited in place.
class PricingRulesState : public State<ShowPricingRulesScreen> {
 public:
  // The coroutine is started and not awaited. loading_ begins as true, so the first build already
  // shows the spinner.
  void initState() override { (void)load(); }

  Widget build(BuildContext& context) override {
    Widget body;
    // Loading is tested before the error, so a retry shows the spinner. The error hides the list
    // even when rules from an earlier load are still held.
    if (loading_) {
      body = Center(CircularProgressIndicator());
    } else if (loadError_) {
      body = BaltruneLoadFailure(
          "Could not load the markup rules.", *loadError_, [this] { (void)load(); },
          "pricing-retry");
    } else {
      body = list(context);
    }
    return Scaffold(
        {.appBar = BaltruneAppBar(
             {.title = "Store markup rules",
              .actions = {TextButton(
                  {.key = ValueKey("pricing-reprice"),
                   .onPressed = repricing_ ? std::function<void()>() : [this] { (void)reprice(); },
                   .child = Text(repricing_ ? "Repricing\u2026" : "Reprice")})},
              .leading = baltruneAppBarLeading(context)}),
         .body = std::move(body),
         .floatingActionButton =
             FloatingActionButton::extended({.key = ValueKey("pricing-add"),
                                             .onPressed = [this] { (void)edit(std::nullopt); },
                                             .icon = Icon(Icons::add),
                                             .label = Text("Add rule")})});
  }

 private:
  // The full stop is included because both texts that use it end with the number: 35 gives "35%."
  std::string companyMarkupText() const { return showWholePercent(companyMarkup_) + "%."; }

  Widget list(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    const TextStyle muted = theme.bodySmall().merge({.color = theme.secondaryText()});
    std::vector<Widget> items;
    items.push_back(Card(
        {.child =
             Padding({.padding = EdgeInsets::all(16),
                      .child = Column(
                          {.crossAxisAlignment = CrossAxisAlignment::start,
                           .spacing = 8,
                           .children = {Text("How pricing works", {.style = theme.titleMedium()}),
                                        Text("The most specific rule wins: one part beats a "
                                             "supplier, which beats a part type, which beats the "
                                             "fallback. With no rule at all, listings use the "
                                             "company markup of " +
                                                 companyMarkupText(),
                                             {.style = theme.bodyMedium()}),
                                        Text("A part with its own catalog price keeps it unless "
                                             "a rule says otherwise.",
                                             {.style = muted})}})})}));
    if (rules_.empty()) {
      items.push_back(Padding(
          {.padding = EdgeInsets::symmetric(24, 32),
           .child = Column(
               {.spacing = 12,
                .children = {
                    Icon(kPercentIcon, {.size = 48, .color = theme.secondaryText()}),
                    Text("No rules yet. Everything uses the company markup of " +
                             companyMarkupText(),
                         {.style = theme.bodyMedium(), .textAlign = TextAlign::center})}})}));
    } else {
      for (const ShowPricingRule& r : rules_) items.push_back(card(context, r));
    }
    // Empty space after the last card, so that it can be scrolled clear of the floating add
    // button.
    items.push_back(SizedBox({.height = 88}));
    return ListView({.padding = EdgeInsets::all(12), .children = std::move(items)});
  }

  Widget card(BuildContext& context, const ShowPricingRule& r) {
    const auto& theme = WexloomTheme::of(context);
    // A name made only of blanks counts as missing, and the card is then titled by its scope, such
    // as "Part type: fitting". A real name is shown as stored, without trimming.
    const std::string title = r.name && !trimText(*r.name).empty() ? *r.name : r.describedScope();
    std::vector<Widget> trailing;
    if (!r.active)
      trailing.push_back(
          Text("Off", {.style = theme.labelMedium().merge({.color = theme.secondaryText()})}));
    // The callbacks on this card capture the rule by value. r refers to an element of rules_,
    // which the next load replaces, so capturing the reference could leave it dangling.
    trailing.push_back(IconButton({.key = ValueKey("pricing-delete-" + r.id),
                                   .onPressed = [this, r] { (void)remove(r); },
                                   .tooltip = "Delete",
                                   .child = Icon(Icons::delete_outline)}));
    return Card(
        {.child = ListTile(
             {.key = ValueKey("pricing-rule-" + r.id),
              .title = Text(title, {.style = theme.titleMedium()}),
              .subtitle = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                  .children = {Text(r.describedScope()),
                                               Text(showRuleSummaryLine(r),
                                                    {.style = theme.bodySmall().merge(
                                                         {.color = theme.secondaryText()})})}}),
              .trailing = Row({.mainAxisSize = MainAxisSize::min,
                               .spacing = 4,
                               .children = std::move(trailing)}),
              .isThreeLine = true,
              .onTap = [this, r] { (void)edit(r); }})});
  }

  // Reads the three values one after another and publishes them together. If one call fails, none
  // of the new values is used and the page shows the error with a retry button.
  Task<> load() {
    setState([&] {
      loading_ = true;
      loadError_.reset();
    });
    // Results are collected in locals because the page can be rebuilt while a call is pending. The
    // members change only in the final setState, so a build never sees new rules beside an old
    // company markup.
    std::vector<ShowPricingRule> rules;
    std::vector<std::string> types;
    double markup = 0;
    std::exception_ptr failure;
    try {
      ShowPricingService& service = serviceOr(widget().service);
      rules = co_await service.listRules();
      types = co_await service.partTypes();
      // A reader passed to the screen takes the place of the organization's setting, which is then
      // not asked for at all.
      if (widget().companyMarkup) {
        markup = co_await widget().companyMarkup();
      } else {
        markup = (co_await OrganizationSettingsService::getDefaultMarkupPercent()).toDouble();
      }
    } catch (...) {
      failure = std::current_exception();
    }
    // On failure the early return leaves the earlier rules, part types and markup untouched.
    setState([&] {
      loading_ = false;
      if (failure) {
        loadError_ = failureText(failure);
        return;
      }
      rules_ = std::move(rules);
      partTypes_ = std::move(types);
      companyMarkup_ = markup;
    });
  }

  // Without a value the sheet creates a rule; with one it edits a copy, so an abandoned edit
  // leaves the list unchanged.
  Task<> edit(std::optional<ShowPricingRule> rule) {
    // Copied into locals so that the builder can capture them by value and does not depend on this
    // state when the sheet is built or rebuilt.
    ShowPricingService* service = widget().service;
    auto types = partTypes_;
    const auto saved = co_await showModalBottomSheet<bool>(
        context(), {.builder = [rule, types, service](BuildContext&) -> Widget {
                      return make<ShowRuleEditor>(rule, types, service);
                    },
                    .isScrollControlled = true,
                    .backgroundColor = Colors::transparent});
    // A sheet closed without a result counts as not saved, the same as Cancel, and causes no
    // reload.
    if (saved.value_or(false)) co_await load();
  }

  // Takes the rule by value, since the coroutine is suspended during the dialog and the delete
  // call and must still have the id and name when it resumes.
  Task<> remove(ShowPricingRule r) {
    const std::string named = r.name && !trimText(*r.name).empty() ? *r.name : r.describedScope();
    const auto confirmed = co_await showDialog<bool>(
        context(), {.builder = [named](BuildContext& dialog) {
          BuildContext* ctx = &dialog;
          return AlertDialog(
              {.title = Text("Delete this rule?"),
               .content = Text("Listings priced by \u201c" + named +
                               "\u201d keep their current price until the next reprice."),
               .actions = {TextButton({.onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                       .child = Text("Cancel")}),
                           FilledButton({.key = ValueKey("pricing-delete-confirm"),
                                         .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                         .child = Text("Delete")})}});
        }});
    // Closing the dialog without choosing gives no value, which is treated as a refusal.
    if (!confirmed.value_or(false)) co_return;
    std::exception_ptr failure;
    try {
      co_await serviceOr(widget().service).deleteRule(r.id);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      snack(context(), "Could not delete: " + failureText(failure));
      co_return;  // the list stays as it was
    }
    // Reads the list again instead of erasing the entry, so the page shows what the service now
    // holds.
    co_await load();
  }

  // Repricing changes listings and not rules, so the list is not reloaded. The flag disables the
  // button for the duration and is cleared on success and failure alike, before any message is
  // shown.
  Task<> reprice() {
    setState([&] { repricing_ = true; });
    // Has a value only if the call returned. The failure branch below comes first, so the count is
    // never read when it is empty.
    std::optional<int> count;
    std::exception_ptr failure;
    try {
      count = co_await serviceOr(widget().service).repriceCatalog();
    } catch (...) {
      failure = std::current_exception();
    }
    setState([&] { repricing_ = false; });
    if (failure) {
      snack(context(), "Could not reprice: " + failureText(failure));
    } else if (*count == 0) {
      snack(context(), "Every listing was already at the right price.");
    } else if (*count == 1) {
      snack(context(), "Repriced 1 listing.");
    } else {
      snack(context(), "Repriced " + std::to_string(*count) + " listings.");
    }
  }

  std::vector<ShowPricingRule> rules_;
  std::vector<std::string> partTypes_;
  double companyMarkup_ = 0;
  bool loading_ = true, repricing_ = false;
  std::optional<std::string> loadError_;
};

}  // namespace

// Builds the card's last line from the markup plus only those settings that differ from "none",
// unset or "ignore". A markup of 60 with a floor of 25 and nothing else gives "Cost plus 60% ·
// Floor at 25% margin".
std::string showRuleSummaryLine(const ShowPricingRule& r) {
  std::string line = "Cost plus " + showWholePercent(r.markupPercent) + "%";
  if (r.rounding != "none")
    line += " \u00b7 " + ShowPricingRule::labelOf(ShowPricingRule::roundings(), r.rounding);
  // Tests whether a floor is set, not its size, so a floor of 0 is still written out.
  if (r.minMarginPercent)
    line += " \u00b7 Floor at " + showWholePercent(*r.minMarginPercent) + "% margin";
  if (r.marketStrategy != "ignore")
    line += " \u00b7 " +
            ShowPricingRule::labelOf(ShowPricingRule::marketStrategies(), r.marketStrategy);
  return line;
}

// Both arguments may be empty: a null service means the shared one, and an empty reader means the
// organization's default markup.
ShowPricingRulesScreen::ShowPricingRulesScreen(ShowPricingService* service,
                                               MarkupReader companyMarkup, Key key)
    : StatefulWidget(std::move(key)), service(service), companyMarkup(std::move(companyMarkup)) {}
std::shared_ptr<StateBase> ShowPricingRulesScreen::createState() const {
  return std::make_shared<PricingRulesState>();
}

// The rule and the part types are owned by the editor, while the service is only borrowed. An
// empty rule opens the editor for a new one.
ShowRuleEditor::ShowRuleEditor(std::optional<ShowPricingRule> rule,
                               std::vector<std::string> partTypes, ShowPricingService* service)
    : rule(std::move(rule)), partTypes(std::move(partTypes)), service(service) {}
std::shared_ptr<StateBase> ShowRuleEditor::createState() const {
  return std::make_shared<RuleEditorState>();
}

}  // namespace app
