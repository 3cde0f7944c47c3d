/*
 * Shows the rules as cards and lets a manager change them through a bottom sheet, a switch and a
 * confirming dialog. The screen's state fills in missing actions from the app's services, then
 * loads rules and groups and draws a failure, a spinner or the list from what came back. The sheet
 * edits its own copy of a rule and reports only whether it was saved; after a save, a delete or a
 * switch the screen loads everything again instead of patching its list. Work that resumes after
 * an await checks mounted() before it redraws, reloads or shows a message.
 */
#include "app/admin/notification_rules_screen.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"
#include "app/services/notify/notification_event_catalog.h"
#include "app/utils/field_checks.h"
#include "app/utils/text_format.h"
#include "app/wexloom/modal_sheet_safe_area.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/form.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;

const IconData kBellOff{0xe7f6};
// The event a new rule starts with, until the dropdown picks another; editing replaces it with the
// rule's own key.
constexpr const char* kFirstEventKey = "show.configuration_submitted";
// Each text is both the chip's label and the value saved in the rule, so rewording one changes
// what is stored.
constexpr const char* kRoles[] = {"owner", "admin", "member", "technician"};

// The separator goes in only once some text is there: "a" and "b" with ", " give "a, b", and an
// empty list gives an empty string.
std::string joined(const std::vector<std::string>& items, const std::string& separator) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

// The texts between commas, as typed; the service trims them and drops the blanks.
std::vector<std::string> splitAtCommas(const std::string& text) {
  // One piece comes out for each comma plus one more: "a, b," gives "a", " b" and "", and an empty
  // text gives a single empty piece.
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    // The second argument of substr is a length, not an end position, hence comma - start; without
    // a further comma the piece runs to the end of the text.
    out.push_back(
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

// Erasing first keeps an item from being listed twice when it is switched on again; an item
// switched on goes to the end of the list.
void toggleIn(std::vector<std::string>& items, const std::string& item, bool on) {
  std::erase(items, item);
  if (on) items.push_back(item);
}

bool holds(const std::vector<std::string>& items, const std::string& item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

// The bar's result is dropped, so callers do not wait for it to close. The context must still be
// live, which is why callers resuming from an await check mounted() first.
void snack(BuildContext& context, const std::string& text) {
  base::unawaited(ScaffoldMessenger::of(context).showSnackBar(SnackBar({.content = Text(text)})));
}

// A small rounded label under a rule: who hears about it and how.
enum class ChipTone { recipient, channel, warning };
Widget RuleChip(const WexloomTheme& theme, const std::string& key, const std::string& text,
                ChipTone tone) {
  // Ink colours the text, and also the border unless the chip is a recipient. A warning thus gets
  // error-coloured text and border on the plain background, while a channel gets the primary
  // colour over a 10 percent tint of itself.
  const Color ink = tone == ChipTone::warning   ? theme.error()
                    : tone == ChipTone::channel ? theme.primary()
                                                : theme.primaryText();
  const Color edge = tone == ChipTone::recipient ? theme.alternate() : ink;
  return Container(
      {.key = ValueKey(key),
       .padding = EdgeInsets::symmetric(10, 4),
       .decoration = BoxDecoration{.color = tone == ChipTone::channel ? ink.withOpacity(0.10)
                                                                      : theme.primaryBackground(),
                                   .border = Border::all({.color = edge}),
                                   .borderRadius = BorderRadius::circular(12)},
       .child = Text(text, {.style = theme.labelSmall().merge({.color = ink})})});
}

// A chip the editor toggles: ticked and tinted while selected.
Widget PickChip(const WexloomTheme& theme, const std::string& key, const std::string& label,
                bool selected, std::function<void(bool)> onSelected) {
  // The chip keeps no selection itself: the caller passes selected on each build, and onSelected
  // has to change the caller's state for the tick to follow. Unselected chips leave the text and
  // border colours unset.
  return Chip(
      {.key = ValueKey(key),
       .label = Text(label, {.style = TextStyle{.color = selected ? std::optional(theme.primary())
                                                                  : std::nullopt,
                                                .fontWeight = selected ? 600 : 400}}),
       .avatar = selected ? Icon(Icons::check, {.size = 16, .color = theme.primary()}) : Widget(),
       .selected = selected,
       .onSelected = std::move(onSelected),
       .selectedColor = theme.primary().withOpacity(0.16),
       .borderColor = selected ? std::optional(theme.primary()) : std::nullopt});
}

// The sheet that creates or edits one rule. An empty rule means a new one; the values are held by
// copy, so a reload of the list behind the sheet does not disturb the editing.
class RuleEditorSheet : public StatefulWidget {
 public:
  RuleEditorSheet(std::optional<NotificationRule> rule, std::vector<PermissionGroup> groups,
                  NotificationRulesActions actions)
      : rule(std::move(rule)), groups(std::move(groups)), actions(std::move(actions)) {}
  std::optional<NotificationRule> rule;
  std::vector<PermissionGroup> groups;
  NotificationRulesActions actions;
  std::shared_ptr<StateBase> createState() const override;
};

// Holds the unsaved edits. Nothing reaches the service before _save, so cancelling needs no
// undoing.
class RuleEditorSheetState : public State<RuleEditorSheet> {
 public:
  // Copies the rule into editable fields once, so later rebuilds keep what the user has typed. A
  // new rule keeps the field defaults: the first event, no targets, in-app on and email off.
  void initState() override {
    const auto& rule = widget().rule;
    name_ = TextEditingController::create(rule ? rule->name : "");
    emails_ = TextEditingController::create(rule ? joined(rule->targetEmails, ", ") : "");
    subject_ = TextEditingController::create(rule ? rule->subjectTemplate.value_or("") : "");
    body_ = TextEditingController::create(rule ? rule->bodyTemplate.value_or("") : "");
    if (rule) {
      eventKey_ = rule->eventKey;
      groupIds_ = rule->targetPermissionGroupIds;
      roles_ = rule->targetRoles;
      inApp_ = rule->sendsInApp();
      email_ = rule->sendsEmail();
    }
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // The lookup gives null for a key the catalog does not know; the description and the token
    // list are then left out.
    const NotificationEvent* event = NotificationEventCatalog::byKey(eventKey_);
    auto heading = [&](const char* text) {
      return Padding({.padding = EdgeInsets::fromLTRB(0, 8, 0, 0),
                      .child = Text(text, {.style = theme.titleSmall()})});
    };
    // An empty key string, the default, leaves the note without a key, so notes that nobody looks
    // up cannot clash with one another.
    auto note = [&](const std::string& text, const char* key = "") {
      return Text(text, {.key = *key ? ValueKey(key) : Key(),
                         .style = theme.bodySmall().merge({.color = theme.secondaryText()})});
    };

    std::vector<Widget> rows;
    rows.push_back(Text(widget().rule ? "Edit rule" : "New rule",
                        {.key = ValueKey("rule-editor-title"), .style = theme.headlineSmall()}));
    rows.push_back(TextFormField(
        {.key = ValueKey("rule-editor-name"),
         .controller = name_,
         .decoration = {.labelText = "Rule name",
                        .hintText = "Custom feature request → engineering"},
         .validator = [](const std::string& text) -> std::optional<std::string> {
           // Trimming first makes a name of spaces count as missing. _save repeats this test to
           // show the message in the bar as well.
           if (trimmedText(text).empty()) return "Give the rule a name.";
           return std::nullopt;
         }}));

    rows.push_back(heading("When this happens"));
    std::vector<DropdownMenuItem<std::string>> events;
    for (const auto& e : NotificationEventCatalog::all())
      events.push_back({.value = e.key, .child = Text(e.category + " · " + e.title)});
    rows.push_back(DropdownButton<std::string>({.key = ValueKey("rule-editor-event"),
                                                .value = eventKey_,
                                                .items = std::move(events),
                                                .onChanged =
                                                    [this](std::optional<std::string> key) {
                                                      // An empty choice is ignored, so eventKey_ keeps its
                                                      // last key. The rebuild then swaps the description
                                                      // and tokens, while the subject and body stay as
                                                      // typed until the suggested texts are asked for.
                                                      if (key) setState([&] { eventKey_ = *key; });
                                                    },
                                                .isExpanded = true}));
    if (event) rows.push_back(note(event->description, "rule-editor-event-description"));

    rows.push_back(heading("Tell these people"));
    if (widget().groups.empty()) {
      rows.push_back(note(
          "No permission groups yet. Create one (for example \"Engineering\") to route by team."));
    } else {
      std::vector<Widget> chips;
      for (const auto& group : widget().groups) {
        // The handler runs after this loop has ended, so it captures its own copy of the id.
        const std::string id = group.id;
        chips.push_back(
            PickChip(theme, "rule-editor-group-" + id, group.name, holds(groupIds_, id),
                     [this, id](bool on) { setState([&] { toggleIn(groupIds_, id, on); }); }));
      }
      rows.push_back(Wrap({.spacing = 8, .runSpacing = 6, .children = std::move(chips)}));
    }
    rows.push_back(heading("…or by role"));
    std::vector<Widget> roleChips;
    for (const char* role : kRoles) {
      const std::string r = role;
      roleChips.push_back(
          PickChip(theme, "rule-editor-role-" + r, r, holds(roles_, r),
                   [this, r](bool on) { setState([&] { toggleIn(roles_, r, on); }); }));
    }
    rows.push_back(Wrap({.spacing = 8, .runSpacing = 6, .children = std::move(roleChips)}));
    const auto* strings = Localizations::of<AppLocalizations>(context);
    // Without localizations in the context the pointer is null and the address messages fall back
    // to English.
    const bool spanish = strings && strings->isSpanish();
    rows.push_back(TextFormField(
        {.key = ValueKey("rule-editor-emails"),
         .controller = emails_,
         .decoration = {.labelText = "Extra email addresses",
                        .helperText = "Comma separated. For shared inboxes "
                                      "or outside partners."},
         .keyboardType = TextInputType::email,
         // Each address between the commas must be one; blanks between them are dropped.
         .validator = [spanish](const std::string& text) -> std::optional<std::string> {
           for (const auto& piece : splitAtCommas(text))
             if (auto problem = emailProblem(trimmedText(piece), spanish)) return problem;
           return std::nullopt;
         }}));

    rows.push_back(heading("How"));
    auto channel = [&](const char* key, const char* label, bool& flag) {
      // The handler outlives this call, so it keeps a pointer to the flag. That holds because the
      // flags passed in are members of this state; a local variable here would leave the pointer
      // dangling.
      bool* target = &flag;
      return CheckboxListTile({.key = ValueKey(key),
                               .value = flag,
                               .onChanged =
                                   [this, target](std::optional<bool> v) {
                                     // An empty checkbox value counts as off.
                                     setState([&] { *target = v.value_or(false); });
                                   },
                               .title = Text(label),
                               .controlAffinity = ListTileControlAffinity::leading,
                               .dense = true});
    };
    rows.push_back(channel("rule-editor-in-app", "Baltrune notification", inApp_));
    rows.push_back(channel("rule-editor-email", "Email", email_));

    rows.push_back(Row({.crossAxisAlignment = CrossAxisAlignment::end,
                        .children = {Expanded({.child = heading("Message")}),
                                     TextButton({.key = ValueKey("rule-editor-suggested"),
                                                 .onPressed = [this] { _useSuggested(); },
                                                 .child = Text("Use suggested")})}}));
    rows.push_back(TextField({.key = ValueKey("rule-editor-subject"),
                              .controller = subject_,
                              .decoration = {.labelText = "Subject"}}));
    rows.push_back(TextField({.key = ValueKey("rule-editor-body"),
                              .controller = body_,
                              .decoration = {.labelText = "Body"},
                              .maxLines = 4,
                              .minLines = 2}));
    if (event && !event->variables.empty()) {
      std::vector<std::string> tokens;
      // Wraps the variable's name in double braces, so one called city is shown as {{city}}.
      for (const auto& v : event->variables) tokens.push_back("{{" + v + "}}");
      rows.push_back(note("Available tokens: " + joined(tokens, ", "), "rule-editor-tokens"));
    }

    BuildContext* ctx = &context;
    rows.push_back(
        Row({.mainAxisAlignment = MainAxisAlignment::end,
             .spacing = 8,
             .children = {
                 TextButton({.key = ValueKey("rule-editor-cancel"),
                             .onPressed = saving_ ? std::function<void()>()
                                                  : [ctx] { Navigator::pop(*ctx, false); },
                             .child = Text("Cancel")}),
                 FilledButton({.key = ValueKey("rule-editor-save"),
                               .onPressed = saving_ ? std::function<void()>() : [this] { _save(); },
                               .child = Text(saving_ ? "Saving…" : "Save rule")}),
             }}));
    return makeModalSheetSafeArea(
        {.child = Form({.key = form_,
                        .child = sheetPanel(theme.secondaryBackground(), std::move(rows))}),
         .heightFactor = 0.92});
  }

 private:
  // Replaces the subject and body outright, even if they were edited, but the name only when it is
  // blank: a name typed as "VIP alerts" stays, while "  " becomes the event's title. An unknown
  // event changes nothing.
  void _useSuggested() {
    const NotificationEvent* event = NotificationEventCatalog::byKey(eventKey_);
    if (!event) return;
    setState([&] {
      subject_->setText(event->defaultSubject);
      body_->setText(event->defaultBody);
      if (trimmedText(name_->text()).empty()) name_->setText(event->title);
    });
  }

  // Checks the input, sends it, then either closes the sheet with true, which tells _edit to
  // reload, or stays open with the user's entries intact and shows the failure.
  Task<> _save() {
    // Each refused field says why under itself; the name's refusal is also the bar's.
    const bool fieldsHold = !form_.currentState() || form_.currentState()->validate();
    if (trimmedText(name_->text()).empty()) {
      snack(context(), "Give the rule a name.");
      co_return;
    }
    if (!fieldsHold) co_return;
    // Checkboxes are outside the form's validators, so this rule is kept here: the channel list
    // sent to the service always has one or two entries.
    if (!inApp_ && !email_) {
      snack(context(), "Pick at least one channel.");
      co_return;
    }
    // Set before the await, so the rebuild takes the handlers off both buttons while the call
    // runs.
    setState([&] { saving_ = true; });
    std::vector<std::string> channels;
    if (inApp_) channels.push_back("in_app");
    if (email_) channels.push_back("email");
    NotificationRuleInput input{
        .id = widget().rule ? std::optional(widget().rule->id) : std::nullopt,
        .name = name_->text(),
        .eventKey = eventKey_,
        .channels = std::move(channels),
        .permissionGroupIds = groupIds_,
        .roles = roles_,
        .emails = splitAtCommas(emails_->text()),
        .subject = subject_->text(),
        .body = body_->text(),
    };
    // The exception is kept rather than handled in the catch, so that success and failure both
    // pass the mounted() check before using the context.
    std::exception_ptr failure;
    try {
      co_await widget().actions.saveRule(std::move(input));
    } catch (...) {
      failure = std::current_exception();
    }
    if (!mounted()) co_return;
    if (!failure) {
      Navigator::pop(context(), true);
      co_return;
    }
    // Saving is switched off again only on failure, to allow another attempt; on success the sheet
    // is already gone.
    setState([&] { saving_ = false; });
    snack(context(), "Could not save: " + base::describeError(failure));
  }

  std::shared_ptr<TextEditingController> name_, emails_, subject_, body_;
  GlobalKey<FormState> form_;
  // The values from here on are the defaults of a new rule; initState overwrites them when a rule
  // is being edited.
  std::string eventKey_ = kFirstEventKey;
  std::vector<std::string> groupIds_, roles_;
  bool inApp_ = true, email_ = false, saving_ = false;
};

// Defined below the state class because make_shared needs the complete type.
std::shared_ptr<StateBase> RuleEditorSheet::createState() const {
  return std::make_shared<RuleEditorSheetState>();
}

// Owns the loaded rules and groups and runs the actions on them. The lists are replaced as a whole
// by _load and never edited in place.
class NotificationRulesScreenState : public State<NotificationRulesScreen> {
 public:
  void initState() override {
    // Works on a copy, so the widget keeps what its caller passed. The copy is made once, and each
    // empty member is then filled separately, which lets a caller replace just one action and keep
    // the services for the rest.
    actions_ = widget().actions;
    auto& rules = NotificationRulesService::instance();
    // The lambda refers to the service instance behind the local reference, so that instance must
    // outlive this state.
    if (!actions_.listRules) actions_.listRules = [&rules] { return rules.listRules(); };
    if (!actions_.listGroups)
      actions_.listGroups = [] { return PermissionGroupService::instance().listGroups(); };
    if (!actions_.saveRule)
      actions_.saveRule = [&rules](NotificationRuleInput in) { return rules.saveRule(in); };
    if (!actions_.deleteRule)
      actions_.deleteRule = [&rules](std::string id) { return rules.deleteRule(id); };
    if (!actions_.setEnabled)
      actions_.setEnabled = [&rules](std::string id, bool on) { return rules.setEnabled(id, on); };
    if (!actions_.testRule)
      actions_.testRule = [&rules](std::string id) { return rules.testRule(id); };
    if (!actions_.canManage)
      actions_.canManage = [] { return AuthService::instance().canManageOrganization(); };
    (void)_load();
  }

  Widget build(BuildContext& context) override {
    const bool manager = actions_.canManage();
    Widget body;
    // The error is tested before loading_, because a first load that fails on the groups leaves
    // loading_ true; the other way round the spinner would hide the error and its retry.
    if (loadError_) {
      body = BaltruneLoadFailure(
          "Could not load permission groups.", *loadError_, [this] { _retry(); },
          "notification-rules-retry");
    } else if (loading_) {
      body = Center(CircularProgressIndicator({.key = ValueKey("notification-rules-loading")}));
    } else {
      // Returning the load's future lets the pull indicator stay until the load has ended. A
      // refresh does not set loading_, so the old list stays visible meanwhile.
      body = RefreshIndicator({.onRefresh = [this] { return _load().future(); },
                               .child = BaltruneMaxWidth(760, list(context, manager))});
    }
    return Scaffold({
        .appBar =
            BaltruneAppBar({.title = "Notification rules",
                            .actions = {IconButton({.key = ValueKey("notification-rules-refresh"),
                                                    .onPressed = [this] { (void)_load(); },
                                                    .tooltip = "Refresh",
                                                    .child = Icon(Icons::refresh)})}}),
        .body = body,
        .floatingActionButton =
            manager && !loading_ && !loadError_
                ? FloatingActionButton::extended({.key = ValueKey("notification-rules-new"),
                                                  .onPressed = [this] { (void)_edit({}); },
                                                  .icon = Icon(Icons::add),
                                                  .label = Text("New rule")})
                : Widget(),
    });
  }

 private:
  Widget list(BuildContext& context, bool manager) {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> children;
    children.push_back(Padding(
        {.padding = EdgeInsets::fromLTRB(4, 0, 4, 8),
         .child = Text("Pick something that happens in Baltrune, then choose who hears about it "
                       "and how.",
                       {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})})}));
    if (rules_.empty()) children.push_back(emptyCard(theme, manager));
    for (const auto& rule : rules_) children.push_back(card(theme, rule, manager));
    return ListView({.key = ValueKey("notification-rules-list"),
                     .padding = EdgeInsets::fromLTRB(16, 16, 16, scrollBottomInset(context, 96)),
                     .children = std::move(children)});
  }

  Widget emptyCard(const WexloomTheme& theme, bool manager) {
    std::vector<Widget> rows{Icon(kBellOff, {.size = 44, .color = theme.secondaryText()}),
                             Text("No rules yet", {.style = theme.titleMedium()}),
                             Text("Nothing in Baltrune is being routed to a group right now.",
                                  {.style = theme.bodyMedium(), .textAlign = TextAlign::center})};
    if (manager)
      rows.push_back(FilledButton({.key = ValueKey("notification-rules-create-first"),
                                   .onPressed = [this] { (void)_edit({}); },
                                   .child = Text("Create the first rule")}));
    return Card({.key = ValueKey("notification-rules-empty"),
                 .margin = EdgeInsets::symmetric(0, 6),
                 .child = Padding({.padding = EdgeInsets::all(24),
                                   .child = Column({.mainAxisSize = MainAxisSize::min,
                                                    .spacing = 10,
                                                    .children = std::move(rows)})})});
  }

  // Falls back to a plain "Group" when no loaded group has the id, so the recipient still gets a
  // chip.
  std::string groupName(const std::string& id) const {
    for (const auto& group : groups_)
      if (group.id == id) return group.name;
    return "Group";
  }

  // Builds one rule's card. Handlers capture copies of the id or the rule rather than references,
  // since _load replaces rules_ and would leave a reference into the old list dangling.
  Widget card(const WexloomTheme& theme, const NotificationRule& rule, bool manager) {
    const std::string& id = rule.id;
    std::vector<Widget> header{Expanded(
        {.child = Text(rule.name, {.style = theme.titleMedium().merge({.fontWeight = 700})})})};
    if (manager)
      header.push_back(Switch({.key = ValueKey("rule-enabled-" + id),
                               .value = rule.enabled,
                               .onChanged = [this, id](bool on) { (void)_setEnabled(id, on); }}));

    std::string when = "When: ";
    // A known event reads as its title and category; a key missing from the catalog is shown raw,
    // so the rule can still be recognised.
    if (const NotificationEvent* event = NotificationEventCatalog::byKey(rule.eventKey))
      when += event->title + " · " + event->category;
    else
      when += rule.eventKey;

    std::vector<Widget> chips;
    // One counter runs across recipients, warning and channels, which keeps the keys unique within
    // a card. For a rule r1 with one group, one role and email, the chips are rule-chip-r1-0,
    // rule-chip-r1-1 and rule-chip-r1-2.
    int n = 0;
    auto chip = [&](const std::string& text, ChipTone tone = ChipTone::recipient) {
      chips.push_back(RuleChip(theme, "rule-chip-" + id + "-" + std::to_string(n++), text, tone));
    };
    for (const auto& group : rule.targetPermissionGroupIds) chip(groupName(group));
    for (const auto& role : rule.targetRoles) chip(role);
    for (const auto& address : rule.targetEmails) chip(address);
    // Comes after the recipients and before the channels, so a rule without targets shows the
    // warning where its recipients would stand.
    if (!rule.hasTarget()) chip("No recipients", ChipTone::warning);
    if (rule.sendsInApp()) chip("In-app", ChipTone::channel);
    if (rule.sendsEmail()) chip("Email", ChipTone::channel);

    std::vector<Widget> line{Expanded(
        {.child = Padding(
             {.padding = EdgeInsets::symmetric(0, 6),
              .child = Wrap({.spacing = 6, .runSpacing = 6, .children = std::move(chips)})})})};
    if (manager) {
      // One copy serves both the edit and the delete handler, each of which captures it by value.
      const NotificationRule copy = rule;
      line.push_back(IconButton({.key = ValueKey("rule-test-" + id),
                                 .onPressed = [this, id] { (void)_test(id); },
                                 .tooltip = "Send a test",
                                 .child = Icon(Icons::send)}));
      line.push_back(IconButton({.key = ValueKey("rule-edit-" + id),
                                 .onPressed = [this, copy] { (void)_edit(copy); },
                                 .tooltip = "Edit",
                                 .child = Icon(Icons::edit)}));
      line.push_back(IconButton({.key = ValueKey("rule-delete-" + id),
                                 .onPressed = [this, copy] { (void)_delete(copy); },
                                 .tooltip = "Delete",
                                 .child = Icon(Icons::delete_outline)}));
    }
    std::vector<Widget> rows{
        Row({.spacing = 8, .children = std::move(header)}),
        Text(when, {.key = ValueKey("rule-when-" + id),
                    .style = theme.bodyMedium().merge({.color = theme.secondaryText()})}),
        Row({.crossAxisAlignment = CrossAxisAlignment::end, .children = std::move(line)})};
    return Card({.key = ValueKey("rule-" + id),
                 .margin = EdgeInsets::symmetric(0, 6),
                 .child = Padding({.padding = EdgeInsets::fromLTRB(16, 12, 8, 8),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .mainAxisSize = MainAxisSize::min,
                                                    .spacing = 4,
                                                    .children = std::move(rows)})})});
  }

  // The groups are needed to name a rule's recipients: without them nothing is shown but the
  // error and a retry.
  Task<> _load() {
    // Results stay in locals until both calls are done, so the screen never pairs new rules with
    // old groups.
    auto rules = co_await actions_.listRules();
    std::vector<PermissionGroup> groups;
    try {
      groups = co_await actions_.listGroups();
    } catch (...) {
      // The text is made inside the catch block, because std::current_exception returns this
      // exception only while it is being handled.
      const std::string error = base::describeError(std::current_exception());
      if (mounted()) setState([&] { loadError_ = error; });
      co_return;
    }
    // The screen may have been closed during either await; its state must not be set after that.
    if (!mounted()) co_return;
    // Both lists and both flags change in a single setState, so no build sees the new data
    // together with an old error or spinner.
    setState([&] {
      rules_ = std::move(rules);
      groups_ = std::move(groups);
      loading_ = false;
      loadError_.reset();
    });
  }

  void _retry() {
    // Clearing the error alone is not enough: after a failed refresh loading_ is already false,
    // and the previous list would show as if it were current. Setting both brings the spinner back
    // until _load ends.
    setState([&] {
      loadError_.reset();
      loading_ = true;
    });
    (void)_load();
  }

  // Failures go on to the global error handler; the list is not reloaded.
  Task<> _setEnabled(std::string id, bool on) {
    co_await actions_.setEnabled(id, on);
    // Reading the list again, rather than flipping the flag locally, makes the switch show what
    // the service has stored.
    if (mounted()) co_await _load();
  }

  // Success, no match and failure all end in one message: a count of 0 points to the targets, and
  // 3 gives "Sent 3 test notification(s)." The rules are not reloaded afterwards.
  Task<> _test(std::string id) {
    std::string message;
    try {
      const int count = co_await actions_.testRule(id);
      message = count == 0 ? "No one matched this rule. Check its targets."
                           : "Sent " + std::to_string(count) + " test notification(s).";
    } catch (...) {
      message = "Test failed: " + base::describeError(std::current_exception());
    }
    if (mounted()) snack(context(), message);
  }

  Task<> _edit(std::optional<NotificationRule> rule) {
    // The builder captures copies, so the sheet does not depend on this state's members while it
    // is open. These actions were completed in initState, so saveRule is set.
    auto groups = groups_;
    auto actions = actions_;
    auto saved = co_await showModalBottomSheet<bool>(
        context(), {.builder = [rule, groups, actions](BuildContext&) -> Widget {
                      return make<RuleEditorSheet>(rule, groups, actions);
                    },
                    .isScrollControlled = true,
                    .backgroundColor = Colors::transparent});
    // The sheet returns true only after a successful save. Cancel returns false, and an empty
    // result counts the same, so neither causes a reload.
    if (saved.value_or(false) && mounted()) co_await _load();
  }

  // Takes the rule by value because the coroutine needs its id after the dialog closes, by which
  // time the card that started it may have been rebuilt.
  Task<> _delete(NotificationRule rule) {
    const std::string name = rule.name;
    auto yes = co_await showDialog<bool>(
        context(), {.builder = [name](BuildContext& c) {
          // The buttons close the dialog through its own context, not the screen's, and their
          // answer becomes the awaited result.
          BuildContext* dialog = &c;
          return AlertDialog({
              .title = Text("Delete rule?"),
              .content = Text("“" + name + "” will stop notifying anyone."),
              .actions = {TextButton({.key = ValueKey("rule-delete-cancel"),
                                      .onPressed = [dialog] { Navigator::pop(*dialog, false); },
                                      .child = Text("Cancel")}),
                          TextButton({.key = ValueKey("rule-delete-confirm"),
                                      .onPressed = [dialog] { Navigator::pop(*dialog, true); },
                                      .child = Text("Delete")})},
          });
        }});
    // Only an explicit yes deletes; an empty result is treated as a no.
    if (!yes.value_or(false)) co_return;
    co_await actions_.deleteRule(rule.id);
    // A delete that throws leaves the coroutine before this point, so the list is reloaded only
    // after success.
    if (mounted()) co_await _load();
  }

  NotificationRulesActions actions_;
  std::vector<NotificationRule> rules_;
  std::vector<PermissionGroup> groups_;
  // Starts true so that the first build shows the spinner and not the card saying there are no
  // rules.
  bool loading_ = true;
  std::optional<std::string> loadError_;
};

}  // namespace

// Empty actions are accepted here and filled in by the state, so the default argument gives a
// screen that works on the app's services.
NotificationRulesScreen::NotificationRulesScreen(NotificationRulesActions actions, ui::Key key)
    : StatefulWidget(std::move(key)), actions(std::move(actions)) {}

std::shared_ptr<ui::StateBase> NotificationRulesScreen::createState() const {
  return std::make_shared<NotificationRulesScreenState>();
}

}  // namespace app
