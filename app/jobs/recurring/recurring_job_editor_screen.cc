/*
 * Shows the form for creating or editing a recurring job and saves it through the recurrence
 * service. The state object keeps the choices in one RecurringEditorValues and the typed texts in
 * controllers; build lays out the sections from them, top to bottom. Controls that alter the
 * pattern go through change, which redraws and asks for fresh preview dates, while the rest use
 * plain setState. _save checks the form, the client and the weekly days in that order, then sends
 * a draft for a new schedule or the changes to an existing one, and closes the screen with true.
 */
#include "app/jobs/recurring/recurring_job_editor_screen.h"

#include <exception>
#include <utility>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/jobs/recurring/recurring_editor_values.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/debug_log.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggle_list_tiles.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

const IconData kRepeatIcon{0xe040};     // repeat
const IconData kCalendarIcon{0xe935};   // calendar_today
const IconData kClockIcon{0xe192};      // access_time
const IconData kEventRepeat{0xeb7b};    // event_repeat

// Both tables are indexed by the Sunday-based weekday numbers the values use, so their order can't
// change: 0 is Sunday, 6 is Saturday.
const char* const kChipLabels[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kWeekdayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
// 12 has to stay in the list: countInEffect gives it while no limit is set, and the menu is handed
// that value as the chosen one.
const std::int64_t kCounts[] = {2, 4, 6, 8, 12, 24, 26, 52};
// In minutes; 60 is included because a new schedule starts with it.
const std::int64_t kDurations[] = {15, 30, 45, 60, 90, 120, 180, 240, 480};
// -1 counts from the end of the month. It differs from fifth: a month with four Fridays has a last
// one but no fifth.
const std::pair<std::int64_t, const char*> kMonthWeeks[] = {
    {1, "first"}, {2, "second"}, {3, "third"}, {4, "fourth"}, {5, "fifth"}, {-1, "last"}};
// Hours before the visit, so 168 is 7 * 24. The entry without a value is a real choice, and an
// edited rule sends it as null.
const std::pair<std::optional<std::int64_t>, const char*> kNotice[] = {
    {std::nullopt, "Use the shop default"}, {2, "2 hours before"},  {4, "4 hours before"},
    {12, "12 hours before"},                {24, "The day before"}, {48, "Two days before"},
    {72, "Three days before"},              {168, "A week before"}};
const std::pair<std::optional<std::int64_t>, const char*> kCutoffs[] = {
    {std::nullopt, "2 hours before the visit"}, {6, "6 hours before"}, {12, "12 hours before"},
    {24, "The day before"}, {48, "Two days before"}};
// Begins with a space because it is joined to the end of each explanation below.
constexpr const char* kEitherWay =
    " Either way, a customer who cannot do it themselves can ask you to handle it — once they "
    "approve your price, the visit is cleared to go ahead.";

// The words follow "Every" and the interval menu, so 1 reads "Every 1 week" and 2 reads "Every 2
// weeks".
std::string frequencyWord(RecurrenceFrequency f, bool plural) {
  switch (f) {
    case RecurrenceFrequency::daily: return plural ? "days" : "day";
    case RecurrenceFrequency::weekly: return plural ? "weeks" : "week";
    case RecurrenceFrequency::monthlyDay: return plural ? "months, on a date" : "month, on a date";
    case RecurrenceFrequency::monthlyWeekday:
      return plural ? "months, on a weekday" : "month, on a weekday";
    case RecurrenceFrequency::yearly: return plural ? "years" : "year";
  }
  // Reached just for a value outside the enumeration. The switch has no default, which lets a
  // compiler warn when an enumerator is added without a word for it.
  return "";
}

std::string actionExplanation(PrepUnconfirmedAction a) {
  switch (a) {
    case PrepUnconfirmedAction::proceed:
      return std::string("We ask, but the visit happens either way.") + kEitherWay;
    case PrepUnconfirmedAction::flag:
      return std::string("The visit stays on the board with a warning on it, so the crew knows "
                         "what they are walking into.") +
             kEitherWay;
    case PrepUnconfirmedAction::skip:
      return std::string("The visit comes off the route at the cutoff. Only this one — the rest "
                         "of the series is untouched.") +
             kEitherWay;
  }
  return "";
}

// Drops the time of day, giving local midnight, so the date pickers' limits don't depend on how
// late in the day it is.
base::DateTime dayOnly(const base::DateTime& when) {
  const base::DateTime l = when.toLocal();
  return base::DateTime::local(l.year(), l.month(), l.day());
}

// The theme's secondary tint reads as greyed out on these chips; the brand colour shows the choice.
Color chosenTint(BuildContext& context) {
  return WexloomTheme::of(context).primary().withOpacity(0.24);
}

Widget heading(BuildContext& context, const std::string& text) {
  return Padding({.padding = EdgeInsets::fromLTRB(0, 16, 0, 4),
                  .child = Text(text, {.style = WexloomTheme::of(context).titleMedium()})});
}

// Builds a dropdown from pairs of value and label. T may itself be an optional, as for the notice
// and cutoff menus: the outer optional then says whether anything is chosen, and an empty inner
// one is a choice, such as "Use the shop default".
template <typename T>
Widget menu(std::string key, std::optional<T> value,
            std::vector<std::pair<T, std::string>> entries, std::function<void(T)> onChanged,
            std::string label = {}) {
  std::vector<DropdownMenuItem<T>> items;
  for (auto& [v, text] : entries) items.push_back({v, Text(text)});
  // Just the outer optional is tested, so picking an entry whose value is an empty optional still
  // reaches onChanged.
  return DropdownButton<T>({.key = ValueKey(std::move(key)),
                            .value = std::move(value),
                            .items = std::move(items),
                            .onChanged = [onChanged](std::optional<T> v) { if (v) onChanged(*v); },
                            .decoration = {.labelText = std::move(label)}});
}

}  // namespace

RecurringScreenServices& RecurringScreenServices::overrides() {
  // One instance for the whole program, handed out as a mutable reference. The editor asks for it
  // at each use, so a hook set before the screen opens is seen by its first load.
  static RecurringScreenServices services;
  return services;
}

RecurringJobEditorScreen::RecurringJobEditorScreen(std::optional<JobRecurrence> rule,
                                                   std::optional<std::int64_t> clientId,
                                                   ui::Key key)
    : StatefulWidget(std::move(key)), rule(std::move(rule)), clientId(clientId) {}

namespace {

// The texts in v_ are used once, to fill the controllers; after that the controllers hold what is
// typed and v_ holds the other choices. Both are brought together again in _save.
class RecurringJobEditorState : public State<RecurringJobEditorScreen> {
 public:
  void initState() override {
    const auto& w = widget();
    // This has to come first: the controllers take their texts from v_, and the first preview
    // request is built from it. A given rule wins over clientId, since fromRule takes the client
    // from the rule.
    v_ = w.rule ? RecurringEditorValues::fromRule(*w.rule)
                : RecurringEditorValues::forNew(base::DateTime::now(), w.clientId);
    title_ = TextEditingController::create(v_.title);
    description_ = TextEditingController::create(v_.description);
    hours_ = TextEditingController::create(v_.estimatedHours);
    message_ = TextEditingController::create(v_.reminderMessage);
    prep_ = TextEditingController::create(v_.prepInstructions);
    (void)_loadClients();
    (void)_refreshPreview();
  }

  Widget build(BuildContext& context) override {
    const bool editing = widget().rule.has_value();
    std::vector<Widget> rows;
    rows.push_back(TextFormField({.key = ValueKey("recurring-title"),
                                  .controller = title_,
                                  .decoration = {.labelText = "What is the work?",
                                                 .hintText = "Weekly mow, quarterly filter change…"},
                                  .validator = [](const std::string& text) {
                                    // Trimmed first, so a name of spaces is refused like an empty
                                    // one.
                                    return trimmedText(text).empty()
                                               ? std::optional<std::string>("Give it a name")
                                               : std::nullopt;
                                  }}));
    // A client passed in is settled, so there is nothing to pick. A rule opened without one still
    // shows the menu, set to the rule's client.
    if (!widget().clientId) rows.push_back(clientPicker());
    rows.push_back(TextFormField({.key = ValueKey("recurring-description"),
                                  .controller = description_,
                                  .decoration = {.labelText = "Details for the crew (optional)"},
                                  .maxLines = 2}));
    pattern(context, rows);
    range(context, rows);
    visit(context, rows);
    before(context, rows);
    rows.push_back(preview(context));
    // While saving_ is set the button below also gets an empty handler, so a second press can't
    // start another save.
    const std::string button = saving_ ? "Saving…" : editing ? "Save schedule" : "Create schedule";
    return Scaffold({
        .key = ValueKey("recurring-editor"),
        .appBar = BaltruneAppBar({.title = editing ? "Edit Schedule" : "New Recurring Job"}),
        .body = Form({.key = formKey_,
                      .child = SingleChildScrollView(
                          {.padding = EdgeInsets::all(16),
                           .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .spacing = 8,
                                            .children = std::move(rows)})})}),
        .bottomNavigationBar = Padding(
            {.padding = EdgeInsets::all(16),
             .child = FilledButton({.key = ValueKey("recurring-save"),
                                    .onPressed = saving_ ? std::function<void()>()
                                                         : [this] { (void)_save(); },
                                    .child = Text(button)})}),
    });
  }

 private:
  Widget clientPicker() {
    // _loadClients clears the flag on failure too, so the bar gives way to the menu even when no
    // clients came back.
    if (clientsLoading_) return LinearProgressIndicator({.key = ValueKey("recurring-clients-loading")});
    // Plain setState: the preview request carries no client, so the dates stay the same.
    return menu<std::int64_t>("recurring-client", v_.clientId, clients_,
                              [this](std::int64_t id) { setState([&] { v_.clientId = id; }); },
                              "Client");
  }

  void pattern(BuildContext& context, std::vector<Widget>& rows) {
    rows.push_back(heading(context, "Repeats"));
    std::vector<std::pair<std::int64_t, std::string>> intervals;
    for (std::int64_t i = 1; i <= 12; ++i) intervals.push_back({i, std::to_string(i)});
    std::vector<std::pair<RecurrenceFrequency, std::string>> units;
    // An interval other than 1 takes the plural, and the entries are made anew in each build, so
    // the words follow the number at once.
    for (auto f : kRecurrenceFrequencies) units.push_back({f, frequencyWord(f, v_.interval != 1)});
    rows.push_back(Row({.spacing = 12,
                        .children = {Text("Every"),
                                     menu<std::int64_t>("recurring-interval", v_.interval, intervals,
                                                        [this](std::int64_t i) {
                                                          change([&] { v_.interval = i; });
                                                        }),
                                     menu<RecurrenceFrequency>(
                                         "recurring-frequency", v_.frequency, units,
                                         [this](RecurrenceFrequency f) {
                                           change([&] { v_.setFrequency(f); });
                                         })}}));
    if (v_.frequency == RecurrenceFrequency::weekly) {
      std::vector<Widget> chips;
      for (std::int64_t d = 0; d < 7; ++d) {
        chips.push_back(Chip({.key = ValueKey("recurring-day-" + std::to_string(d)),
                              .label = Text(kChipLabels[d]),
                              .selected = v_.weekdays.contains(d),
                              .onSelected =
                                  [this, d](bool on) {
                                    // Turning off the last chip leaves the set empty. That is
                                    // allowed while editing; _save refuses a weekly schedule
                                    // without a day, and setStartsOn or setFrequency puts the
                                    // start's weekday back.
                                    change([&] {
                                      if (on) v_.weekdays.insert(d);
                                      else v_.weekdays.erase(d);
                                    });
                                  },
                              .selectedColor = chosenTint(context)}));
      }
      rows.push_back(Wrap({.spacing = 6, .runSpacing = 6, .children = std::move(chips)}));
    } else if (v_.frequency == RecurrenceFrequency::monthlyDay) {
      std::vector<std::pair<std::int64_t, std::string>> days;
      for (std::int64_t d = 1; d <= 31; ++d) days.push_back({d, std::to_string(d)});
      rows.push_back(Row({.spacing = 12,
                          .children = {Text("On day"),
                                       menu<std::int64_t>("recurring-month-day", v_.monthDay, days,
                                                          [this](std::int64_t d) {
                                                            change([&] { v_.monthDay = d; });
                                                          })}}));
      // Every month has 28 days, so the note appears from 29 on.
      if (v_.monthDay > 28)
        rows.push_back(Text("Shorter months use their last day.",
                            {.key = ValueKey("recurring-short-months")}));
    } else if (v_.frequency == RecurrenceFrequency::monthlyWeekday) {
      std::vector<std::pair<std::int64_t, std::string>> weeks, weekdays;
      for (const auto& [n, label] : kMonthWeeks) weeks.push_back({n, label});
      for (std::int64_t d = 0; d < 7; ++d) weekdays.push_back({d, kWeekdayNames[d]});
      rows.push_back(Row({.spacing = 12,
                          .children = {Text("On the"),
                                       menu<std::int64_t>("recurring-month-week", v_.monthWeek, weeks,
                                                          [this](std::int64_t n) {
                                                            change([&] { v_.monthWeek = n; });
                                                          }),
                                       menu<std::int64_t>("recurring-month-weekday",
                                                          v_.monthWeekday, weekdays,
                                                          [this](std::int64_t d) {
                                                            change([&] { v_.monthWeekday = d; });
                                                          })}}));
    }
  }

  void range(BuildContext& context, std::vector<Widget>& rows) {
    rows.push_back(heading(context, "Runs"));
    rows.push_back(ListTile({.key = ValueKey("recurring-starts"),
                             .leading = Icon(kCalendarIcon),
                             .title = Text("Starts"),
                             .trailing = Text(intl::formatDate("yMMMEd", v_.startsOn)),
                             .onTap = [this] { (void)_pickStart(); }}));
    // Builds one end option as a row: the first part becomes the chip's label and the others
    // follow beside it, so parts must not be empty. The context is captured by reference, which
    // works because the helper is called within this build; the chip's handler copies m instead,
    // as it runs later.
    const auto mode = [this, &context](RecurrenceEndMode m, std::string key,
                                       std::vector<Widget> parts) {
      const bool on = v_.endMode == m;
      // The chip ignores whether it was switched on or off: tapping the chosen one sets the same
      // mode again, so one of the three is on at a time.
      std::vector<Widget> children{
          Chip({.key = ValueKey(key),
                .label = std::move(parts.front()),
                .selected = on,
                .onSelected = [this, m](bool) { change([&] { v_.endMode = m; }); },
                .selectedColor = chosenTint(context)})};
      for (std::size_t i = 1; i < parts.size(); ++i) children.push_back(std::move(parts[i]));
      return Row({.spacing = 8, .children = std::move(children)});
    };
    rows.push_back(mode(RecurrenceEndMode::never, "recurring-end-never", {Text("Keeps going")}));
    // The date and the count are kept while another option is chosen, and what is sent depends on
    // endMode, so trying the options loses nothing.
    rows.push_back(mode(
        RecurrenceEndMode::date, "recurring-end-date",
        {Text("Until"),
         TextButton({.key = ValueKey("recurring-until"),
                     .onPressed = [this] { (void)_pickEnd(); },
                     .child = Text(v_.endsOn ? intl::formatDate("yMMMd", *v_.endsOn)
                                             : std::string("Pick a date"))})}));
    std::vector<std::pair<std::int64_t, std::string>> counts;
    for (auto c : kCounts) counts.push_back({c, std::to_string(c)});
    // Shows the count in effect instead of the stored limit, so the 12 on screen before a choice
    // is made is also the number saved.
    rows.push_back(mode(RecurrenceEndMode::count, "recurring-end-count",
                        {Text("After"),
                         menu<std::int64_t>("recurring-count", v_.countInEffect(), counts,
                                            [this](std::int64_t c) {
                                              change([&] { v_.occurrenceLimit = c; });
                                            }),
                         Text("visits")}));
  }

  // Nothing here is part of the preview request, so these controls redraw without asking for
  // dates.
  void visit(BuildContext& context, std::vector<Widget>& rows) {
    rows.push_back(heading(context, "Each visit"));
    rows.push_back(ListTile({.key = ValueKey("recurring-arrives"),
                             .leading = Icon(kClockIcon),
                             .title = Text("Arrives at"),
                             .trailing = Text(TimeOfDay{v_.hour, v_.minute}.format(context)),
                             .onTap = [this] { (void)_pickTime(); }}));
    std::vector<std::pair<std::int64_t, std::string>> durations;
    for (auto m : kDurations) durations.push_back({m, durationLabel(m)});
    rows.push_back(menu<std::int64_t>(
        "recurring-duration", v_.durationMinutes, durations,
        [this](std::int64_t m) { setState([&] { v_.durationMinutes = m; }); }, "Takes about"));
    // Hours that are no number are refused under the field, never saved as none.
    rows.push_back(NumberFormField({.key = ValueKey("recurring-hours"),
                                    .controller = hours_,
                                    .decoration = {.labelText = "Estimated labour hours (optional)"},
                                    .rules = {.kind = NumberKind::hours}}));
    std::vector<std::pair<RecurrenceBilling, std::string>> billings;
    for (auto b : kRecurrenceBillings) billings.push_back({b, std::string(recurrenceBillingLabel(b))});
    rows.push_back(menu<RecurrenceBilling>(
        "recurring-billing", v_.billing, billings,
        [this](RecurrenceBilling b) { setState([&] { v_.billing = b; }); }, "Billing"));
  }

  void before(BuildContext& context, std::vector<Widget>& rows) {
    rows.push_back(heading(context, "Before each visit"));
    rows.push_back(SwitchListTile(
        {.key = ValueKey("recurring-reminders"),
         .value = v_.reminderEnabled,
         .onChanged = [this](bool on) { setState([&] { v_.reminderEnabled = on; }); },
         .title = Text("Text the customer before each visit"),
         .subtitle = Text("They can reply to reschedule, or to ask for extra work.")}));
    // Hiding the fields doesn't clear them: the controller and reminderHoursBefore keep their
    // values, come back with the switch, and are sent even while reminders are off.
    if (v_.reminderEnabled) {
      std::vector<std::pair<std::optional<std::int64_t>, std::string>> notice;
      for (const auto& [h, label] : kNotice) notice.push_back({h, label});
      // Here T is the optional itself, so an empty reminderHoursBefore selects the shop default
      // entry rather than nothing.
      rows.push_back(menu<std::optional<std::int64_t>>(
          "recurring-notice", v_.reminderHoursBefore, notice,
          [this](std::optional<std::int64_t> h) { setState([&] { v_.reminderHoursBefore = h; }); },
          "How much notice"));
      rows.push_back(TextFormField(
          {.key = ValueKey("recurring-message"),
           .controller = message_,
           .decoration = {.labelText = "What to say (optional)",
                          .hintText = "Hi {client}, we mow on {date}. Please clear toys from the "
                                      "yard so we do not have to charge to move them.",
                          .helperText = "{client} {company} {title} {date} {time} {prep}"},
           .maxLines = 3}));
      rows.push_back(Text("Leave it blank and we send the standard reminder. Replies land in your "
                          "message inbox, and anything that sounds like extra work becomes a "
                          "request you can price."));
    }
    rows.push_back(Divider());
    rows.push_back(SwitchListTile(
        {.key = ValueKey("recurring-prep"),
         .value = v_.prepRequired,
         .onChanged = [this](bool on) { setState([&] { v_.prepRequired = on; }); },
         .title = Text("The customer has to confirm before we go"),
         .subtitle = Text("For work that cannot start until they have done something first.")}));
    // Everything below belongs to the confirmation, so a row that must show regardless has to be
    // added above this line.
    if (!v_.prepRequired) return;
    rows.push_back(TextFormField(
        {.key = ValueKey("recurring-prep-text"),
         .controller = prep_,
         .decoration = {.labelText = "What they have to do",
                        .hintText = "the yard is clear of toys and pet waste",
                        .helperText = "Finishes the sentence \"please make sure…\""},
         .maxLines = 2}));
    std::vector<std::pair<std::optional<std::int64_t>, std::string>> cutoffs;
    for (const auto& [h, label] : kCutoffs) cutoffs.push_back({h, label});
    rows.push_back(menu<std::optional<std::int64_t>>(
        "recurring-cutoff", v_.prepDeadlineHours, cutoffs,
        [this](std::optional<std::int64_t> h) { setState([&] { v_.prepDeadlineHours = h; }); },
        "How late an answer still counts"));
    std::vector<std::pair<PrepUnconfirmedAction, std::string>> actions;
    for (auto a : kPrepUnconfirmedActions)
      actions.push_back({a, std::string(prepUnconfirmedActionLabel(a))});
    rows.push_back(menu<PrepUnconfirmedAction>(
        "recurring-unconfirmed", v_.prepUnconfirmedAction, actions,
        [this](PrepUnconfirmedAction a) { setState([&] { v_.prepUnconfirmedAction = a; }); },
        "If they never answer"));
    rows.push_back(Text(actionExplanation(v_.prepUnconfirmedAction),
                        {.key = ValueKey("recurring-unconfirmed-explained")}));
  }

  Widget preview(BuildContext& context) {
    std::vector<Widget> lines{Row({.spacing = 8,
                                   .children = {Icon(kEventRepeat),
                                                Text("Next visits", {.style = WexloomTheme::of(
                                                                         context).titleSmall()})}})};
    // change leaves preview_ as it is, so the earlier dates stay on the card until the new answer
    // arrives.
    for (const auto& date : preview_) lines.push_back(Text(intl::formatDate("yMMMEd", date)));
    if (preview_.empty())
      lines.push_back(Text("This pattern does not land on any dates yet. Check the days and the "
                           "start date.",
                           {.key = ValueKey("recurring-preview-empty")}));
    return Card({.key = ValueKey("recurring-preview"),
                 .child = Padding({.padding = EdgeInsets::all(12),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .spacing = 4,
                                                    .children = std::move(lines)})})});
  }

  // A pattern change: redraw and ask for the dates it gives.
  template <typename F>
  void change(F&& apply) {
    // The new value has to be in v_ before _refreshPreview runs, because the request is built from
    // v_ at that moment.
    setState(std::forward<F>(apply));
    (void)_refreshPreview();
  }

  void snack(const std::string& text) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.key = ValueKey("recurring-snack"), .content = Text(text)})));
  }

  Task<> _loadClients() {
    const auto org = AuthService::instance().currentOrganizationId();
    std::vector<std::pair<std::int64_t, std::string>> entries;
    if (org) {
      try {
        // A hook, when set, supplies the rows in place of the database; both give JSON that goes
        // through the same checks below.
        const auto& hook = RecurringScreenServices::overrides().organizationClients;
        const base::Json rows =
            co_await (hook ? hook(*org)
                           : supabase::jsonOf(SupaLoom::client()
                                                  ->from("clients")
                                                  .select("id, company_name, first_name, last_name")
                                                  .eq("organization_id", *org)
                                                  .order("company_name", /*ascending=*/false,
                                                         /*nullsFirst=*/false)
                                                  .list()));
        for (const auto& row : rows) {
          // The id is what gets saved, so a row without a whole-number id can't be offered and is
          // passed over; the other rows are kept.
          if (!row.is_object() || !row.contains("id") || !row["id"].is_number_integer()) continue;
          const std::int64_t id = row["id"].get<std::int64_t>();
          std::string label = clientDisplayName(row);
          // A client with neither company nor personal name still needs something to be picked by:
          // id 7 becomes "Client 7".
          entries.push_back({id, label.empty() ? "Client " + std::to_string(id) : label});
        }
      } catch (...) {
        // A failed load is logged and not shown. Rows gathered before the error are dropped, so
        // the menu isn't left with part of the list.
        base::debugConsole("RecurringJobEditor clients: " +
                           base::describeError(std::current_exception()));
        entries.clear();
      }
    }
    // Reached with or without an organization and also after a caught error, which is what ends
    // the loading bar.
    setState([&] {
      clients_ = std::move(entries);
      clientsLoading_ = false;
    });
  }

  // Only the newest request's answer is shown: an older one may come back later.
  Task<> _refreshPreview() {
    // Two quick changes might take numbers 5 and 6; when 5's answer arrives previewSerial_ is 6,
    // so it is dropped, whichever comes back first.
    const std::uint64_t mine = ++previewSerial_;
    auto dates = co_await RecurringScreenServices::overrides().service().previewDates(
        v_.previewRequest());
    if (mine != previewSerial_) co_return;
    setState([&] { preview_ = std::move(dates); });
  }

  Task<> _pickStart() {
    // The start can be set from 365 days before today to 1825 days after it, which is five times
    // 365.
    const base::DateTime today = dayOnly(base::DateTime::now());
    const auto picked = co_await showDatePicker(
        context(), {.initialDate = v_.startsOn,
                    .firstDate = today.subtract(std::chrono::days(365)),
                    .lastDate = today.add(std::chrono::days(1825))});
    if (!picked) co_return;
    // Goes through change because the start moves the dates; setStartsOn also refills an emptied
    // weekly set before the request is made.
    change([&] { v_.setStartsOn(*picked); });
  }

  Task<> _pickEnd() {
    // The first day offered is the start itself, so the picker gives no end before it. With no end
    // chosen yet it opens 180 days after the start.
    const base::DateTime start = dayOnly(v_.startsOn);
    const auto picked = co_await showDatePicker(
        context(), {.initialDate = v_.endsOn.value_or(start.add(std::chrono::days(180))),
                    .firstDate = start,
                    .lastDate = start.add(std::chrono::days(1825))});
    if (!picked) co_return;
    change([&] { v_.endsOn = *picked; });
  }

  Task<> _pickTime() {
    const auto picked =
        co_await showTimePicker(context(), {.initialTime = TimeOfDay{v_.hour, v_.minute}});
    if (!picked) co_return;
    // The preview request has no arrival time, so a redraw is enough.
    setState([&] {
      v_.hour = picked->hour;
      v_.minute = picked->minute;
    });
  }

  Task<> _save() {
    // Runs the validators of the form's fields, the title's among them; without a form state there
    // is nothing to validate and no save.
    if (!formKey_.currentState() || !formKey_.currentState()->validate()) co_return;
    if (!v_.clientId) {
      snack("Choose a client for this schedule.");
      co_return;
    }
    // For the other frequencies an empty set is accepted, since the day chips aren't shown for
    // them.
    if (v_.frequency == RecurrenceFrequency::weekly && v_.weekdays.empty()) {
      snack("Pick at least one day of the week.");
      co_return;
    }
    // Set once the checks have passed, so a refused save leaves the button usable.
    setState([&] { saving_ = true; });
    auto& service = RecurringScreenServices::overrides().service();
    try {
      // The presence of a rule decides the call: an update sends its columns, with null for what
      // was cleared, and needs the rule's id; a new schedule sends a draft without one.
      if (const auto& rule = widget().rule) {
        co_await service.update(v_.changes(title_->text(), description_->text(), hours_->text(),
                                           message_->text(), prep_->text()),
                                rule->id);
      } else {
        (void)co_await service.create(v_.draft(title_->text(), description_->text(),
                                               hours_->text(), message_->text(), prep_->text()));
      }
    } catch (...) {
      // The screen stays open with the values in place, and clearing saving_ gives the button its
      // handler back, so the user can try again.
      const std::string error = base::describeError(std::current_exception());
      setState([&] { saving_ = false; });
      snack("Could not save: " + error);
      co_return;
    }
    // The true tells whoever opened the screen that something was saved. saving_ stays set, so a
    // press while the screen closes starts nothing.
    Navigator::pop(context(), true);
  }

  RecurringEditorValues v_;
  std::shared_ptr<TextEditingController> title_, description_, hours_, message_, prep_;
  GlobalKey<FormState> formKey_;
  std::vector<std::pair<std::int64_t, std::string>> clients_;
  bool clientsLoading_ = true;
  std::vector<base::DateTime> preview_;
  std::uint64_t previewSerial_ = 0;
  bool saving_ = false;
};

}  // namespace

std::shared_ptr<ui::StateBase> RecurringJobEditorScreen::createState() const {
  return std::make_shared<RecurringJobEditorState>();
}

}  // namespace app
