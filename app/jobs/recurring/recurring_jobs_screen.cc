/*
 * Shows an organization's recurring schedules as cards, from which a user can open the editor,
 * list a schedule's visits or end it. Data enters through _load, which fetches the schedules, then
 * their clients' names, and only then hands the result to build. From there build picks the frame,
 * body picks between error, spinner, empty message and list, and card draws one schedule. Card
 * taps and menu choices start coroutines that copy the schedule they act on, and a saved edit or a
 * finished "end" runs _load again. The schedule list, the filtered pointers into it and the name
 * map are shared by these steps, so the list has to be replaced inside setState.
 */
#include "app/jobs/recurring/recurring_jobs_screen.h"

#include <algorithm>
#include <exception>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/jobs/recurring/recurring_editor_values.h"
#include "app/jobs/recurring/recurring_job_editor_screen.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/debug_log.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/avatar.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/sheets.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

const IconData kScheduleRepeat{0xe040};  // repeat
const IconData kLockIcon{0xe897};    // lock
const Color kSignedGreen{0xFF2E7D32};

// Takes the style by value, so recolouring changes this copy and leaves the theme's own style as
// it was.
TextStyle tinted(TextStyle style, Color color) {
  style.color = color;
  return style;
}

// Builds one line of the visits sheet. The avatar's key carries the signed state as well as the
// number, so visit 3 is found as "recurring-visit-signed-3" or "recurring-visit-open-3".
Widget visitRow(BuildContext& context, const RecurrenceVisit& visit) {
  const auto& theme = WexloomTheme::of(context);
  // The presence of a sign-off time is what counts as signed, whatever the status text says. The
  // trailing underscore is needed because signed is a keyword.
  const bool signed_ = visit.completionSignedAt.has_value();
  const std::string number = std::to_string(visit.visitNumber);
  // A visit with no status reads as "scheduled". The invoiced mark is added after it, so an
  // invoiced visit without a status shows "scheduled · invoiced".
  std::string subtitle = visit.status.value_or("scheduled");
  if (visit.isInvoiced) subtitle += " · invoiced";
  return ListTile({
      .key = ValueKey("recurring-visit-" + number),
      .leading = CircleAvatar(
          {.key = ValueKey(
               std::string(signed_ ? "recurring-visit-signed-" : "recurring-visit-open-") + number),
           .radius = 16,
           .backgroundColor = signed_ ? kSignedGreen : theme.alternate(),
           .foregroundColor = signed_ ? Colors::white : theme.primaryText(),
           .child = Text(number)}),
      .title = Text(visit.scheduledDate ? intl::formatDate("EEE, MMM d, y", *visit.scheduledDate)
                                        : std::string("Unscheduled")),
      .subtitle = Text(subtitle),
      .trailing = visit.isLocked()
                      ? Icon(kLockIcon, {.key = ValueKey("recurring-visit-lock-" + number)})
                      : Widget(),
  });
}

class RecurringJobsState : public State<RecurringJobsScreen> {
 public:
  // Starts the first load without waiting for it. The coroutine is a member and goes on using this
  // state after initState has returned.
  void initState() override { (void)_load(); }

  Widget build(BuildContext& context) override {
    const bool embedded = widget().embedded;
    // Stays an empty widget unless some schedule has ended, so both uses below are guarded by the
    // same anyEnded test.
    Widget toggle;
    // Looks at the full list, not the filtered one. Testing visible_ instead would make the button
    // vanish as soon as ended schedules were hidden, with no way to bring them back.
    const bool anyEnded = std::any_of(schedules_.begin(), schedules_.end(),
                                      [](const JobRecurrence& r) { return !r.active; });
    if (anyEnded) {
      toggle = TextButton({.key = ValueKey("recurring-toggle-ended"),
                           .onPressed = [this] { setState([&] { showEnded_ = !showEnded_; }); },
                           .child = Text(showEnded_ ? "Hide ended" : "Show ended")});
    }
    // The this-> is required: the new local variable has the same name as the method and already
    // hides it inside its own initializer.
    Widget body = this->body(context);
    // The embedded form has no app bar to hold the toggle, so it goes above the content. Expanded
    // gives the list below it the remaining height, which a scrolling child of a column needs.
    if (embedded && anyEnded) {
      body = Column({.children = {Align({.alignment = Alignments::centerRight, .child = toggle}),
                                  Expanded({.child = body})}});
    }
    // The empty braces become an empty optional, which opens the editor with neither a rule nor a
    // client.
    Widget fab = FloatingActionButton::extended({.key = ValueKey("recurring-new"),
                                                 .onPressed = [this] { (void)_openEditor({}); },
                                                 .icon = Icon(kScheduleRepeat),
                                                 .label = Text("New schedule")});
    std::vector<Widget> actions;
    // These actions reach the screen in the standalone form alone; the embedded form has already
    // placed the toggle in the body.
    if (anyEnded) actions.push_back(toggle);
    return Scaffold({
        .key = ValueKey(embedded ? "recurring-jobs-tab" : "recurring-jobs-page"),
        .appBar = embedded ? Widget()
                           : BaltruneAppBar({.title = "Recurring Work", .actions = actions}),
        .body = body,
        .floatingActionButton = fab,
    });
  }

 private:
  // Chooses what fills the page. The order matters: an error wins over the spinner, and both
  // return before the list is touched, so visible_ is rebuilt only when a finished load is being
  // shown.
  Widget body(BuildContext& context) {
    // A retry clears error_ and sets loading_ in one setState, so this branch gives way to the
    // spinner while the new attempt runs.
    if (error_) {
      return Center(Column({.mainAxisAlignment = MainAxisAlignment::center,
                            .mainAxisSize = MainAxisSize::min,
                            .spacing = 12,
                            .children = {Text(*error_, {.key = ValueKey("recurring-error"),
                                                        .textAlign = TextAlign::center}),
                                         FilledButton({.key = ValueKey("recurring-retry"),
                                                       .onPressed = [this] { (void)_load(); },
                                                       .child = Text("Retry")})}}));
    }
    if (loading_) return Center(CircularProgressIndicator({.key = ValueKey("recurring-loading")}));
    // Refilled from scratch on each pass, because the pointers refer to elements of schedules_ and
    // stop being valid once that vector is replaced. Example: with one active and two ended
    // schedules it holds one pointer, or three when showEnded_ is set.
    visible_.clear();
    for (const auto& r : schedules_)
      if (showEnded_ || r.active) visible_.push_back(&r);
    Widget content;
    // This branch is also taken when schedules exist but all have ended and are hidden; the toggle
    // made in build is still there to show them.
    if (visible_.empty()) {
      const auto& theme = WexloomTheme::of(context);
      // A list is used even for this fixed message, so that the RefreshIndicator around it has
      // something scrollable to react to.
      content = ListView({.children = {Padding(
                              {.padding = EdgeInsets::all(32),
                               .child = Column({.spacing = 12,
                                                .children = {Icon(kScheduleRepeat, {.size = 48}),
                                                             Text("No recurring work yet",
                                                                  {.key = ValueKey("recurring-empty"),
                                                                   .style = theme.titleMedium()}),
                                                             Text("Set up the jobs that come back — a "
                                                                  "weekly mow, a quarterly filter "
                                                                  "change, an annual inspection — and "
                                                                  "Baltrune keeps the calendar filled "
                                                                  "for you.",
                                                                  {.textAlign = TextAlign::center})}})})}});
    } else {
      content = ListViewBuilder({.key = ValueKey("recurring-list"),
                                 .padding = EdgeInsets::fromLTRB(12, 12, 12, 88),
                                 .itemCount = static_cast<int>(visible_.size()),
                                 .itemBuilder = [this](BuildContext& item, int index) {
                                   // Runs after body has returned, as rows are needed, which is
                                   // why the filtered list is a member and not a local. The index
                                   // stays below the itemCount taken from the same vector.
                                   return card(item, *visible_[static_cast<std::size_t>(index)]);
                                 }});
    }
    // Hands the load's future to the indicator, so the pull gesture ends when the load does. _load
    // catches a failed fetch itself, so that case also completes normally and shows as error_.
    return RefreshIndicator({.onRefresh = [this] { return _load().future(); }, .child = content});
  }

  // Builds one schedule's card. The reference points into schedules_ and is good for the length of
  // this call, so anything kept for later must be copied.
  Widget card(BuildContext& context, const JobRecurrence& r) {
    const auto& theme = WexloomTheme::of(context);
    // Expanded lets the title take the free width, which pushes the badge and the menu button to
    // the end of the row.
    std::vector<Widget> top{Expanded({.child = Text(r.title, {.style = theme.titleSmall()})})};
    if (!r.active) {
      top.push_back(
          Container({.key = ValueKey("recurring-ended-" + r.id),
                     .padding = EdgeInsets::symmetric(8, 2),
                     .decoration = BoxDecoration{.color = theme.alternate(),
                                                 .borderRadius = BorderRadius::circular(8)},
                     .child = Text("Ended", {.style = theme.bodySmall()})}));
    }
    // The menu and tap callbacks can fire long after this build, when a reload may have replaced
    // schedules_. They capture this copy instead of r, which would then dangle.
    const JobRecurrence schedule = r;
    top.push_back(PopupMenuButton({.key = ValueKey("recurring-menu-" + r.id),
                                   .itemBuilder =
                                       [active = r.active](BuildContext&) {
                                         // The values here are the strings onSelected compares
                                         // against, so both places must change together. An ended
                                         // schedule gets no "end" entry.
                                         std::vector<PopupMenuItem> items{
                                             {"visits", Text("View visits")}, {"edit", Text("Edit")}};
                                         if (active) items.push_back({"end", Text("End schedule")});
                                         return items;
                                       },
                                   .onSelected =
                                       [this, schedule](const std::string& choice) {
                                         if (choice == "visits") (void)_showVisits(schedule);
                                         if (choice == "edit") (void)_openEditor(schedule);
                                         if (choice == "end") (void)_end(schedule);
                                       },
                                   .icon = Icon(Icons::more_vert)}));
    std::vector<Widget> lines{Row({.children = std::move(top)})};
    // The client line is left out when the id has no entry or the name is empty. That covers a
    // failed name lookup, after which the card is still complete enough to use.
    if (const auto name = names_.find(r.clientId); name != names_.end() && !name->second.empty()) {
      lines.push_back(Text(name->second, {.key = ValueKey("recurring-client-" + r.id),
                                          .style = tinted(theme.bodyMedium(), theme.secondaryText())}));
    }
    lines.push_back(Row({.spacing = 6,
                         .children = {Icon(kScheduleRepeat, {.size = 16}),
                                      Expanded({.child = Text(r.describe() + ", " + r.describeEnd())})}}));
    lines.push_back(Text(generationLine(r), {.key = ValueKey("recurring-generated-" + r.id),
                                             .style = tinted(theme.bodySmall(), theme.secondaryText())}));
    // Tapping the card does the same as choosing "Edit" in its menu.
    return Card({.key = ValueKey("recurring-card-" + r.id),
                 .child = InkWell({.onTap = [this, schedule] { (void)_openEditor(schedule); },
                                   .child = Padding({.padding = EdgeInsets::all(12),
                                                     .child = Column({.crossAxisAlignment =
                                                                          CrossAxisAlignment::start,
                                                                      .spacing = 4,
                                                                      .children = std::move(lines)})})})});
  }

  // Shows a message without waiting for it to close, so callers go straight on, for example to
  // reload the list.
  void snack(const std::string& text) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.key = ValueKey("recurring-snack"), .content = Text(text)})));
  }

  // Fetches everything into locals and publishes it at the end, so the list appears with its
  // client names already filled in. A failed schedule fetch ends here with error_ set and leaves
  // the previous schedules_ in place.
  Task<> _load() {
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    std::vector<JobRecurrence> schedules;
    try {
      schedules = co_await RecurringScreenServices::overrides().service().listForOrganization();
    } catch (...) {
      const std::string error = base::describeError(std::current_exception());
      setState([&] {
        error_ = "Could not load the schedules: " + error;
        loading_ = false;
      });
      co_return;
    }
    // Must finish before the move below: the callee reads this vector by reference, and the vector
    // lives in this coroutine's frame while it waits.
    co_await _loadClientNames(schedules);
    setState([&] {
      // Destroys the elements the old visible_ pointers referred to. The rebuild requested by this
      // setState refills visible_ before any card is built from it.
      schedules_ = std::move(schedules);
      loading_ = false;
    });
  }

  // Adds names to names_ for the clients of these schedules. It does not call setState itself,
  // since _load does so right after. The reference parameter is sound only because the caller
  // awaits this and keeps the vector alive.
  Task<> _loadClientNames(const std::vector<JobRecurrence>& schedules) {
    std::vector<std::int64_t> ids;
    ids.reserve(schedules.size());
    for (const auto& s : schedules) ids.push_back(s.clientId);
    // Several schedules can share a client, and unique drops only neighbouring repeats, so the
    // sort comes first. Clients 7, 3, 7 become 3, 7, 7 and then 3, 7.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // With no schedules there is nobody to look up, so no request is made.
    if (ids.empty()) co_return;
    try {
      // An unset hook tests false, and the lookup then goes to the clients table.
      const auto& hook = RecurringScreenServices::overrides().clientsById;
      const base::Json rows = co_await (
          hook ? hook(ids)
               : supabase::jsonOf(SupaLoom::client()
                                      ->from("clients")
                                      .select("id, company_name, first_name, last_name")
                                      .in("id", std::vector<base::Json>(ids.begin(), ids.end()))
                                      .list()));
      names_.reserve(rows.size());
      for (const auto& row : rows) {
        if (!row.is_object()) continue;
        const auto id = row.find("id");
        // Checked before the conversion, because one bad id would otherwise throw and abandon the
        // rows after it. Such a row is skipped and the rest still count.
        if (id == row.end() || !id->is_number_integer()) continue;
        // Overwrites the entry from an earlier load, so a renamed client is picked up. Entries for
        // clients not in this answer stay.
        names_[id->get<std::int64_t>()] = clientDisplayName(row);
      }
    } catch (...) {
      // Names are an extra, so a failure is only logged and _load goes on to show the schedules,
      // with whatever names an earlier load left.
      base::debugConsole("RecurringJobs client names: " +
                         base::describeError(std::current_exception()));
    }
  }

  // Opens the editor for a new schedule when given nothing, or for the given one. The parameter is
  // a copy because the coroutine sleeps while the editor is open, well past the life of the
  // callback that started it.
  Task<> _openEditor(std::optional<JobRecurrence> schedule) {
    std::optional<std::int64_t> clientId;
    if (schedule) clientId = schedule->clientId;
    const auto saved = co_await Navigator::push<bool>(
        context(), PageRoute([schedule, clientId](BuildContext&) -> Widget {
          return std::make_shared<RecurringJobEditorScreen>(schedule, clientId);
        }));
    // Leaving the editor without a result gives an empty optional, so both tests are needed. The
    // list is reloaded only after a save.
    if (saved && *saved) (void)_load();
  }

  // Fetches the visits before opening the sheet, so a failure leaves just a message and no
  // half-filled sheet.
  Task<> _showVisits(JobRecurrence schedule) {
    std::vector<RecurrenceVisit> visits;
    try {
      visits = co_await RecurringScreenServices::overrides().service().visitsFor(schedule.id);
    } catch (...) {
      snack("Could not load the visits: " + base::describeError(std::current_exception()));
      co_return;
    }
    // The sheet lists visits in number order, whatever order the service returned.
    std::sort(visits.begin(), visits.end(), [](const RecurrenceVisit& a, const RecurrenceVisit& b) {
      return a.visitNumber < b.visitNumber;
    });
    (void)co_await showModalBottomSheetAny(
        context(),
        {.builder =
             [schedule, visits](BuildContext&) -> Widget {
               // The sheet opens at 70 percent of the available height. Both builders hold copies
               // of the schedule and visits, since they can run again on later rebuilds.
               return DraggableScrollableSheet(
                   {.key = ValueKey("recurring-visits-sheet"),
                    .initialChildSize = 0.7,
                    .expand = false,
                    .builder = [schedule, visits](BuildContext& sheet,
                                                  std::shared_ptr<ScrollController> scroll) -> Widget {
                      const auto& theme = WexloomTheme::of(sheet);
                      std::vector<Widget> rows{
                          Padding({.padding = EdgeInsets::fromLTRB(16, 16, 16, 0),
                                   .child = Text(schedule.title, {.style = theme.titleMedium()})}),
                          Padding({.padding = EdgeInsets::fromLTRB(16, 4, 16, 8),
                                   .child = Text(schedule.describe(),
                                                 {.style = tinted(theme.bodyMedium(),
                                                                  theme.secondaryText())})})};
                      // The title and pattern rows are present even with no visits, so the sheet
                      // is never blank.
                      if (visits.empty())
                        rows.push_back(Padding({.padding = EdgeInsets::all(16),
                                                .child = Text("No visits generated yet.")}));
                      for (const auto& v : visits) rows.push_back(visitRow(sheet, v));
                      // The list must use the sheet's own controller; it ties dragging the sheet
                      // and scrolling its rows into one gesture.
                      return ListView({.controller = scroll, .children = std::move(rows)});
                    }});
             },
         .isScrollControlled = true});
  }

  // Asks how to treat booked visits, ends the schedule, reports the outcome and reloads. Nothing
  // is changed until one of the two confirming buttons is pressed.
  Task<> _end(JobRecurrence schedule) {
    const auto choice = co_await showDialog<std::string>(
        context(),
        {.builder = [title = schedule.title](BuildContext& dialog) -> Widget {
          return AlertDialog(
              {.key = ValueKey("recurring-end-dialog"),
               .title = Text("End " + title + "?"),
               .content = Text("No new visits will be scheduled. Visits already completed or "
                               "invoiced are always kept."),
               .actions = {TextButton({.key = ValueKey("recurring-end-cancel"),
                                       .onPressed = [&dialog] { Navigator::pop(dialog); },
                                       .child = Text("Cancel")}),
                           TextButton({.key = ValueKey("recurring-end-keep"),
                                       .onPressed = [&dialog] { Navigator::pop(dialog, "keep"); },
                                       .child = Text("Keep booked visits")}),
                           FilledButton({.key = ValueKey("recurring-end-clear"),
                                         .onPressed = [&dialog] { Navigator::pop(dialog, "clear"); },
                                         .child = Text("Clear booked visits")})}});
        }});
    // Cancel pops without a value, so it ends up here with an empty choice, and the schedule is
    // left alone.
    if (!choice) co_return;
    std::int64_t removed = 0;
    try {
      // The second argument is true for "keep" and false for "clear", the only two values the
      // dialog returns.
      removed =
          co_await RecurringScreenServices::overrides().service().end(schedule.id, *choice == "keep");
    } catch (...) {
      snack("Could not end the schedule: " + base::describeError(std::current_exception()));
      co_return;
    }
    // The count decides the wording: 0 gives "Schedule ended.", 1 gives "Schedule ended and 1
    // booked visit cleared." and 4 gives "Schedule ended and 4 booked visits cleared."
    snack(removed == 0 ? std::string("Schedule ended.")
                       : "Schedule ended and " + std::to_string(removed) + " booked " +
                             (removed == 1 ? "visit" : "visits") + " cleared.");
    (void)_load();
  }

  // Holds active and ended schedules alike; hiding the ended ones is done at build time, so the
  // toggle needs no new fetch.
  std::vector<JobRecurrence> schedules_;
  // Borrowed pointers into schedules_. Changing that vector without a rebuild leaves them
  // dangling.
  std::vector<const JobRecurrence*> visible_;
  // Display names keyed by client id, kept across reloads.
  std::unordered_map<std::int64_t, std::string> names_;
  // Starts true so that the first build shows the spinner and not the empty message.
  bool loading_ = true;
  bool showEnded_ = false;
  // Holding a value is what selects the error view; _load clears it at the start of each attempt.
  std::optional<std::string> error_;
};

}  // namespace

RecurringJobsScreen::RecurringJobsScreen(bool embedded, ui::Key key)
    : StatefulWidget(std::move(key)), embedded(embedded) {}

std::shared_ptr<ui::StateBase> RecurringJobsScreen::createState() const {
  return std::make_shared<RecurringJobsState>();
}

}  // namespace app
