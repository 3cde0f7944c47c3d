/*
 * Lets a user choose a storage location, open or start its count list for today, and confirm or
 * correct each line. On opening, bootstrap reads locations and sessions, then loads either the
 * session the screen was given or today's list for the chosen location. Service calls run through
 * attempt, which raises the busy flag and turns an exception into a message, while a refusal comes
 * back as an ordinary answer. After an accepted count the whole session is read again, so the
 * lines on screen are the service's and not a local guess. The free functions at the end word the
 * tiles and keep the dialog's field and the later parsing on the same rules.
 */
#include "app/inventory/cycle_count_screen.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

#include "app/services/identity/auth_service.h"
#include "app/services/identity/role_access_service.h"
#include "app/services/inventory/cycle_count_service.h"
#include "app/services/inventory/inventory_service.h"
#include "app/utils/real_text.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/time.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;

const IconData kChecklist{0xe6b1};
const IconData kPersonPinCircle{0xe56a};

// A row that is not an object, a missing key, a null and a value of another type all read as "",
// so callers can compare the result without checking first.
std::string textOf(const base::Json& row, const char* key) {
  if (!row.is_object()) return "";
  const auto it = row.find(key);
  return it != row.end() && it->is_string() ? it->get<std::string>() : "";
}

// A number as the backend sent it: 5 stays "5", 2.5 "2.5".
std::string asReturned(const base::Json& row, const char* key) {
  // A missing key reads "null", the same text dump() gives for a JSON null. Strings are returned
  // directly because dump() would put quotes round them.
  if (!row.is_object() || !row.contains(key)) return "null";
  const auto& v = row[key];
  return v.is_string() ? v.get<std::string>() : v.dump();
}

// Anything that is not a number reads as 0, so a missing quantity cannot be told from a real zero
// here; asReturned keeps the two apart for display.
double realOf(const base::Json& row, const char* key) {
  if (!row.is_object()) return 0;
  const auto it = row.find(key);
  return it != row.end() && it->is_number() ? it->get<double>() : 0;
}

// Accepts JSON integers only: 7 gives an id, while 7.5 or the string "7" gives none.
std::optional<std::int64_t> idOf(const base::Json& row, const char* key) {
  if (!row.is_object()) return std::nullopt;
  const auto it = row.find(key);
  if (it == row.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

// Gives the date zero-padded, as in "2025-03-04". loadTodayForLocation compares it with the start
// of count_date, so the shape and the padding matter.
std::string todayLocal() {
  const auto today = base::DateTime::now();
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", today.year(), today.month(), today.day());
  return text;
}

// Any one of the three grants is enough. It is asked again on each build, so the manager's
// controls follow a change of role at the next rebuild.
bool canManage() {
  const auto& auth = AuthService::instance();
  return RoleAccessService::instance().can(AppArea::inventoryOps) ||
         auth.canManageOrganization() || auth.isOwner();
}

// Keeps the chosen location, the open session and its lines in step: each place that changes one
// of them updates or clears the others in the same setState.
class CycleCountState : public State<CycleCountScreen> {
 public:
  // The task is started and not awaited. loading_ begins as true, so the page shows the spinner
  // until the first read has ended one way or the other.
  void initState() override { bootstrap(); }

  Widget build(BuildContext& context) override {
    const bool manager = canManage();
    std::vector<Widget> actions;
    // Without a chosen location there is nothing to assign, so the button is left out. While a
    // call runs it stays in place but gets an empty handler.
    if (manager && selected_)
      actions.push_back(IconButton({.key = ValueKey("cycle-assign"),
                                    .onPressed = busy_ ? std::function<void()>()
                                                       : [this] { assignCustodian(); },
                                    .tooltip = "Assign custodian",
                                    .child = Icon(kPersonPinCircle)}));
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "Cycle count",
                                  .actions = std::move(actions),
                                  .leading = baltruneAppBarLeading(context)}),
        .body = loading_ ? Center(CircularProgressIndicator({.key = ValueKey("cycle-loading")}))
                         : body(context, manager),
    });
  }

 private:
  // The pointer leads into locations_ and is good only until that list is replaced, so copy what
  // you need before awaiting. It is null when nothing is chosen and also when the chosen id is not
  // in the list, as can happen when a session names a location that was not returned.
  const StorageLocationsRow* selectedLocation() const {
    for (const auto& l : locations_)
      if (selected_ && l.id() == *selected_) return &l;
    return nullptr;
  }

  Widget body(BuildContext& context, bool manager) {
    const auto& wx = WexloomTheme::of(context);
    // Both lists point into lines_ and are used only while this build runs. Any status other than
    // "pending" counts as finished, including a missing one.
    std::vector<const base::Json*> pending, finished;
    for (const auto& line : lines_)
      (textOf(line, "status") == "pending" ? pending : finished).push_back(&line);

    std::vector<Widget> header;
    std::vector<DropdownMenuItem<std::int64_t>> choices;
    // A null custodian and an empty one mean the same here: neither gets the "assigned" mark.
    for (const auto& l : locations_)
      choices.push_back({.value = l.id(),
                         .child = Text(l.name() + (l.custodianUserId().value_or("").empty()
                                                       ? ""
                                                       : " · assigned"))});
    header.push_back(DropdownButton<std::int64_t>({
        .key = ValueKey("cycle-location"),
        .value = selected_,
        .items = std::move(choices),
        .onChanged = busy_ ? std::function<void(std::optional<std::int64_t>)>()
                           : [this](std::optional<std::int64_t> id) {
                               if (id) chooseLocation(*id);
                             },
        .decoration = {.labelText = "Location"},
        .isExpanded = true,
    }));
    const auto* location = selectedLocation();
    // The hint also appears when no location is found, not just when the found one has no
    // custodian.
    if (manager && (!location || location->custodianUserId().value_or("").empty()))
      header.push_back(Text(
          "No custodian on this location — assign a tech so their truck/area gets cycle-count "
          "notifications.",
          {.style = wx.bodySmall().merge(TextStyle{.color = wx.warning()})}));
    // With no session loaded, the one action is to start a list, and the button acts only when a
    // location is chosen and no call is running.
    if (!session_) {
      header.push_back(FilledButton({
          .key = ValueKey("cycle-start"),
          .onPressed = selected_ && !busy_ ? std::function<void()>([this] { startToday(); })
                                           : std::function<void()>(),
          .child = Row({.mainAxisSize = MainAxisSize::min,
                        .spacing = 8,
                        .children = {Icon(kChecklist), Text("Start today's count list")}}),
      }));
    } else {
      std::string status = textOf(*session_, "count_date") + " · " + textOf(*session_, "status");
      // An empty list has no pending lines either, so the second test keeps it from being called
      // done.
      if (pending.empty() && !lines_.empty()) status += " · done";
      header.push_back(Text(status, {.key = ValueKey("cycle-status"), .style = wx.titleMedium()}));
      std::string progress;
      // Three cases in order: work left, as in "3 to verify · 2 finished"; no lines at all; and
      // all lines counted. The empty list must be tested before the last case, which would
      // otherwise claim it.
      if (!pending.empty())
        progress = std::to_string(pending.size()) + " to verify · " +
                   std::to_string(finished.size()) + " finished";
      else if (lines_.empty())
        progress = "No stocked parts at this location yet. Receive or transfer inventory first.";
      else
        progress = "All lines counted. Correct counts updated stock; matches needed no report.";
      header.push_back(
          Text(progress, {.style = wx.bodyMedium().merge(TextStyle{.color = wx.secondaryText()})}));
      // Runs the same start call again for the same location. It is offered only once nothing is
      // pending, which includes a list without lines.
      if (manager && pending.empty())
        header.push_back(OutlinedButton({
            .key = ValueKey("cycle-refresh"),
            .onPressed = busy_ ? std::function<void()>() : [this] { startToday(); },
            .child = Text("Refresh / add more parts"),
        }));
    }

    std::vector<Widget> column;
    // The busy bar is added above the content instead of replacing it, so the lines stay readable
    // during a call while their buttons have no action.
    if (busy_) column.push_back(LinearProgressIndicator({.key = ValueKey("cycle-busy")}));
    column.push_back(Padding({.padding = EdgeInsets::fromLTRB(16, 12, 16, 12),
                              .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                               .spacing = 10,
                                               .children = std::move(header)})}));
    column.push_back(Divider());
    column.push_back(Expanded({.child = listArea(context, pending, finished)}));
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .children = std::move(column)});
  }

  Widget centred(BuildContext& context, const std::string& text) {
    const auto& wx = WexloomTheme::of(context);
    return Center(Padding(
        {.padding = EdgeInsets::all(24),
         .child = Text(text, {.style = wx.bodyMedium().merge(TextStyle{.color = wx.secondaryText()}),
                              .textAlign = TextAlign::center})}));
  }

  Widget listArea(BuildContext& context, const std::vector<const base::Json*>& pending,
                  const std::vector<const base::Json*>& finished) {
    // No list is open yet: a failure from the last call takes the place of the explanation.
    if (!sessionId_) {
      if (error_) return centred(context, *error_);
      return centred(context,
                     "Generate a daily list for this location. If a part qty is correct, confirm "
                     "it — nothing else happens. If it is wrong, enter the real qty; stock "
                     "updates and admins get a write-off or overage report.");
    }
    // The error is drawn here only when there are no lines. If a call fails while lines are
    // loaded, the list stays and just the snack bar tells of it.
    if (lines_.empty()) return centred(context, error_ ? *error_ : "No parts on this list yet.");
    const auto& wx = WexloomTheme::of(context);
    std::vector<Widget> rows;
    auto heading = [&](const char* text) {
      rows.push_back(Padding({.padding = EdgeInsets::fromLTRB(16, 12, 16, 4),
                              .child = Text(text, {.style = wx.labelLarge()})}));
    };
    if (!pending.empty()) heading("To verify");
    for (const auto* line : pending) rows.push_back(pendingTile(*line));
    if (!finished.empty()) heading("Finished");
    for (const auto* line : finished) rows.push_back(finishedTile(*line));
    return ListView({.key = ValueKey("cycle-lines"), .children = std::move(rows)});
  }

  Widget pendingTile(const base::Json& line) {
    // A line without an integer id gets 0, so its widget keys can still be formed.
    const std::string id = std::to_string(idOf(line, "id").value_or(0));
    std::string subtitle = "System qty: " + asReturned(line, "system_quantity");
    // The part's details are an object nested under "parts". If it is absent, a null value stands
    // in, textOf gives "" and the barcode is left out of the subtitle.
    const std::string barcode = textOf(line.contains("parts") ? line["parts"] : base::Json(),
                                       "barcode");
    if (!barcode.empty()) subtitle += " · " + barcode;
    // The handlers below capture the line by value. The reload after a count replaces lines_, and
    // a captured reference would then dangle.
    const bool enabled = !busy_;
    return lineTile(
        "cycle-line-" + id, cycleCountPartLabel(line), subtitle,
        Row({.mainAxisSize = MainAxisSize::min,
             .spacing = 8,
             .children = {
                 OutlinedButton({.key = ValueKey("cycle-verify-" + id),
                                 .onPressed = enabled ? std::function<void()>(
                                                            [this, line] { verify(line); })
                                                      : std::function<void()>(),
                                 .child = Text("Matches")}),
                 FilledButton({.key = ValueKey("cycle-fix-" + id),
                               .onPressed = enabled ? std::function<void()>(
                                                          [this, line] { correct(line); })
                                                    : std::function<void()>(),
                               .child = Text("Fix qty")}),
             }}));
  }

  Widget finishedTile(const base::Json& line) {
    const std::string id = std::to_string(idOf(line, "id").value_or(0));
    return lineTile("cycle-line-" + id, cycleCountPartLabel(line), cycleCountDoneSubtitle(line),
                    Chip({.key = ValueKey("cycle-chip-" + id),
                          .label = Text(textOf(line, "status"))}));
  }

  // One row of the list: title, subtitle and the trailing control.
  static Widget lineTile(const std::string& key, const std::string& title,
                         const std::string& subtitle, Widget trailing) {
    return ListTile({.key = ValueKey(key),
                     .title = Text(title),
                     .subtitle = Text(subtitle),
                     .trailing = std::move(trailing)});
  }

  void snack(const std::string& text) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .duration = std::chrono::seconds(4)})));
  }

  // A failure that is not a refusal: said in the snack bar and where the list would be.
  void failed(const std::exception_ptr& error) {
    const std::string text = base::describeError(error);
    // Both flags are cleared because the failure may come from the first load or from a later
    // call. Without resetting loading_, a failed first load would leave the spinner up for good.
    setState([&] {
      loading_ = false;
      busy_ = false;
      error_ = text;
    });
    snack(text);
  }

  // Runs service calls under the busy bar. A failure that is not a refusal is said, and none is
  // answered.
  template <typename T>
  Task<std::optional<T>> attempt(std::function<base::Future<T>()> call) {
    // The flag goes up before the call is made, so the rebuilt buttons have no action while it is
    // pending.
    setState([&] { busy_ = true; });
    std::exception_ptr failure;
    std::optional<T> out;
    try {
      out = co_await call();
    } catch (...) {
      failure = std::current_exception();
    }
    // failed() lowers the busy flag itself, so both ways out of this function leave it false. The
    // empty result tells the caller only to stop, as the message has already been given.
    if (failure) {
      failed(failure);
      co_return std::nullopt;
    }
    // error_ is left alone here; loadSession or a new choice of location clears it.
    setState([&] { busy_ = false; });
    co_return out;
  }

  // Gathers the first reads so that bootstrap can put them into the state in one step.
  struct Start {
    std::vector<StorageLocationsRow> locations;
    std::vector<base::Json> sessions, members;
    std::optional<std::int64_t> chosen;
  };
  // Static and fed by value, so it touches no state of the page: if a read fails halfway, the
  // fields keep what they had.
  static base::Future<Start> readStart(std::optional<std::int64_t> wanted, bool manager) {
    Start out;
    // Must come before the listing, so that any default locations it creates are already in the
    // result.
    co_await InventoryService::instance().ensureDefaultLocations();
    out.locations = co_await InventoryService::instance().listLocations();
    out.sessions = co_await CycleCountService::instance().listSessions();
    // The members serve only the custodian dialog, which just managers can open.
    if (manager) out.members = co_await CycleCountService::instance().listOrgMembers();
    // A requested session decides the location. If it is not found or names no location, chosen
    // stays empty and the next step picks one.
    if (wanted)
      if (const auto found = co_await CycleCountService::instance().getSession(*wanted))
        out.chosen = idOf(*found, "storage_location_id");
    // Falls back to the first location in the list. With no locations chosen remains empty, and
    // the page then offers a start button without an action.
    if (!out.chosen && !out.locations.empty()) out.chosen = out.locations.front().id();
    co_return out;
  }

  Task<> bootstrap() {
    // Both values are taken before the first suspension and passed on by copy, so the reads use
    // one consistent answer about the role.
    const auto wanted = widget().sessionId;
    const bool manager = canManage();
    auto start = co_await attempt<Start>([wanted, manager] { return readStart(wanted, manager); });
    if (!start) co_return;
    setState([&] {
      locations_ = std::move(start->locations);
      sessions_ = std::move(start->sessions);
      members_ = std::move(start->members);
      selected_ = start->chosen;
      loading_ = false;
    });
    // A requested session is opened whatever its date; today's list is looked for only when none
    // was asked for.
    if (wanted)
      co_await loadSession(*wanted);
    else if (selected_)
      co_await loadTodayForLocation(*selected_);
  }

  Task<> loadTodayForLocation(std::int64_t locationId) {
    const std::string today = todayLocal();
    // The first match in the service's order wins. Comparing the start of the text lets
    // "2025-03-04T00:00:00" match "2025-03-04". Cancelled sessions are passed over, so a new list
    // can be started after one.
    for (const auto& s : sessions_)
      if (idOf(s, "storage_location_id") == locationId &&
          textOf(s, "count_date").starts_with(today) && textOf(s, "status") != "cancelled")
        if (const auto id = idOf(s, "id")) {
          // loadSession replaces sessions_, the very list this loop walks, so the function must
          // return straight after it and not go on to the next element.
          co_await loadSession(*id);
          co_return;
        }
    // Nothing for today: emptying the three together brings back the start button and its
    // explanation.
    setState([&] {
      sessionId_.reset();
      session_.reset();
      lines_.clear();
    });
  }

  struct Loaded {
    std::optional<base::Json> session;
    std::vector<base::Json> lines, sessions;
  };
  // The list of sessions is read along with the session, so that a list started a moment ago is
  // found when the user leaves this location and comes back to it.
  static base::Future<Loaded> readSession(std::int64_t sessionId) {
    Loaded out;
    out.session = co_await CycleCountService::instance().getSession(sessionId);
    out.lines = co_await CycleCountService::instance().listLines(sessionId);
    out.sessions = co_await CycleCountService::instance().listSessions();
    co_return out;
  }

  Task<> loadSession(std::int64_t sessionId) {
    auto loaded = co_await attempt<Loaded>([sessionId] { return readSession(sessionId); });
    if (!loaded) co_return;
    // All new values go in with one setState, so no build sees the lines of one session under the
    // header of another.
    setState([&] {
      sessionId_ = sessionId;
      // The location has to be read before session_ takes the value by move on the next line. A
      // session without a location id leaves the current choice as it is.
      if (loaded->session)
        if (const auto at = idOf(*loaded->session, "storage_location_id")) selected_ = at;
      session_ = std::move(loaded->session);
      lines_ = std::move(loaded->lines);
      sessions_ = std::move(loaded->sessions);
      // A good load withdraws the message of an earlier failure, which listArea would otherwise
      // show for a list without lines.
      error_.reset();
    });
  }

  void chooseLocation(std::int64_t id) {
    if (busy_) return;
    // The old session is dropped at once, before the new one is looked up, so its lines are never
    // shown under the newly chosen location.
    setState([&] {
      selected_ = id;
      sessionId_.reset();
      session_.reset();
      lines_.clear();
      error_.reset();
    });
    loadTodayForLocation(id);
  }

  Task<> startToday() {
    // The busy test makes a second tap do nothing while the first call is still running.
    if (!selected_ || busy_) co_return;
    // Copied because the call outlives this statement, and the id sent should be the one chosen at
    // the tap.
    const std::int64_t locationId = *selected_;
    const auto started = co_await attempt<CycleCountStart>(
        [locationId] { return CycleCountService::instance().startDailyCount(locationId); });
    if (!started) co_return;
    // An answer holds either the id of a session to open or a reason for the refusal. The refusal
    // goes to the snack bar only, and the page keeps its present list.
    if (started->sessionId)
      co_await loadSession(*started->sessionId);
    else
      snack(started->error.value_or(""));
  }

  // Runs one count, then reloads the session or says why it was refused.
  Task<> count(std::function<base::Future<std::optional<std::string>>()> call,
               std::function<std::string()> success) {
    // Two layers of optional are at work. An empty outer one means the call threw and has been
    // reported; a filled inner one is the text of a refusal; an empty inner one means the count
    // was accepted.
    const auto answer = co_await attempt<std::optional<std::string>>(std::move(call));
    if (!answer) co_return;
    if (*answer) {
      snack(**answer);
      co_return;
    }
    // verify passes an empty function, so a matching line is confirmed without a message.
    if (success) snack(success());
    // Reading the session again is what moves the line from "To verify" to "Finished" with the
    // service's own figures.
    if (sessionId_) co_await loadSession(*sessionId_);
  }

  // The line is taken by value because this task is suspended during the call, and the reload
  // replaces the list it came from.
  Task<> verify(base::Json line) {
    const std::int64_t id = idOf(line, "id").value_or(0);
    co_await count([id] { return CycleCountService::instance().verifyLine(id); }, {});
  }

  Task<> correct(base::Json line) {
    // The quantity is read once and then used for the prefilled count, the text of the dialog and
    // the closing message, so all three refer to the same figure.
    const double system = realOf(line, "system_quantity");
    // The dialog's builder and this task share the controllers, so the typed text can still be
    // read after the dialog has closed.
    auto countField = TextEditingController::create(editableNumberText(system));
    auto noteField = TextEditingController::create("");
    GlobalKey<FormState> form;
    // The dialog answers only yes or no; the count and the note are taken from the controllers
    // afterwards.
    const auto save = co_await showDialog<bool>(
        context(), {.builder = [system, countField, noteField, form](BuildContext& c) {
          return Form({.key = form, .child = AlertDialog({
              .title = Text("Correct quantity"),
              .content = ScrollableDialogContent(
                  {.child = Column({
                       .crossAxisAlignment = CrossAxisAlignment::stretch,
                       .mainAxisSize = MainAxisSize::min,
                       .spacing = 12,
                       .children = {Text("System shows " + realToText(system) +
                                         ". Enter the physical count. Admins (and the location "
                                         "custodian) get a variance report."),
                                    NumberFormField({.key = ValueKey("cycle-count-field"),
                                                     .controller = countField,
                                                     .decoration = {.labelText = "Counted quantity"},
                                                     .rules = countedQuantityRules(),
                                                     .autofocus = true}),
                                    TextField({.key = ValueKey("cycle-note-field"),
                                               .controller = noteField,
                                               .decoration = {.labelText = "Note (optional)"},
                                               .maxLines = 3,
                                               .minLines = 1})},
                   }),
                   .maxHeightFactor = 0.55}),
              .actions = {TextButton({.key = ValueKey("cycle-fix-cancel"),
                                      .onPressed = [&c] { Navigator::pop(c, false); },
                                      .child = Text("Cancel")}),
                          // A refused count keeps the dialog open, the count as typed.
                          FilledButton({.key = ValueKey("cycle-fix-save"),
                                        .onPressed =
                                            [&c, form] {
                                              if (form.currentState()->validate())
                                                Navigator::pop(c, true);
                                            },
                                        .child = Text("Save & report")})},
          })});
        }});
    // Cancel gives false and a dialog closed without an answer gives no value; both end here and
    // leave the line pending.
    if (!save.value_or(false)) co_return;
    // The field's rules have already passed this text, and the same rules are applied again to
    // turn it into a number.
    const auto counted = parseCountedQuantity(countField->text());
    if (!counted) co_return;  // the dialog let no such count through
    const std::int64_t id = idOf(line, "id").value_or(0);
    const std::string note = trimmedText(noteField->text());
    const double value = *counted;
    co_await count(
        [id, note, value] { return CycleCountService::instance().adjustLine(id, note, value); },
        [value, system] {
          // A value below zero is compared as 0. With 5 in the system, a count of 5 reports a
          // match and a count of 4 reports a stock update.
          return std::max(value, 0.0) == system
                     ? "Quantity matches — marked verified."
                     : "Stock updated and variance reported to admins.";
        });
  }

  // The refusal, or the locations read again.
  using Saved = std::pair<std::optional<std::string>, std::vector<StorageLocationsRow>>;
  static base::Future<Saved> saveCustodian(std::optional<std::string> userId,
                                           std::int64_t locationId) {
    Saved out;
    out.first = co_await InventoryService::instance().setLocationCustodian(userId, locationId);
    // The locations are read again only after the change was accepted; on a refusal the second
    // member stays empty and must not replace the list.
    if (!out.first) out.second = co_await InventoryService::instance().listLocations();
    co_return out;
  }

  Task<> assignCustodian() {
    const auto* location = selectedLocation();
    if (!location) co_return;
    // The id is copied now because location points into locations_, which may be replaced while
    // the dialog is open.
    const std::int64_t locationId = location->id();
    // Holds the choice between rebuilds of the dialog. It is shared because the dropdown writes
    // it, the Save button reads it, and both outlive a single run of the builder.
    auto chosen = std::make_shared<std::string>(location->custodianUserId().value_or(""));
    const auto members = members_;
    // The answer has three forms: no value for Cancel, "" for "None", and otherwise a user id.
    // Save therefore pops a string even when nobody is chosen.
    const auto saved = co_await showDialog<std::string>(
        context(), {.builder = [chosen, members](BuildContext& c) {
          return StatefulBuilder({.builder = [chosen, members, &c](BuildContext&,
                                                                   const StateSetter& set) {
            // The "None" entry has the value "", the same as chosen holds for a location without
            // custodian, so the dropdown has an item to show as selected.
            std::vector<DropdownMenuItem<std::string>> items{
                {.value = "", .child = Text("None")}};
            for (const auto& m : members) {
              // The role is added in brackets when there is one, as in "Label (role)".
              std::string shown = textOf(m, "label");
              if (!textOf(m, "role").empty()) shown += " (" + textOf(m, "role") + ")";
              items.push_back({.value = textOf(m, "user_id"),
                               .child = Text(shown, {.maxLines = 1,
                                                     .overflow = TextOverflow::ellipsis})});
            }
            return AlertDialog({
                .title = Text("Location custodian"),
                .content = ScrollableDialogContent(
                    {.child = Column({
                         .crossAxisAlignment = CrossAxisAlignment::stretch,
                         .mainAxisSize = MainAxisSize::min,
                         .spacing = 12,
                         .children = {Text("Techs in charge of this area (e.g. their work truck) "
                                           "get daily cycle-count lists and variance reports."),
                                      DropdownButton<std::string>(
                                          {.key = ValueKey("cycle-custodian"),
                                           .value = *chosen,
                                           .items = std::move(items),
                                           .onChanged =
                                               [chosen, set](std::optional<std::string> v) {
                                                 set([&] { *chosen = v.value_or(""); });
                                               },
                                           .decoration = {.labelText = "Custodian"},
                                           .isExpanded = true})},
                     }),
                     .maxHeightFactor = 0.55}),
                .actions = {TextButton({.key = ValueKey("cycle-custodian-cancel"),
                                        .onPressed = [&c] { Navigator::pop(c); },
                                        .child = Text("Cancel")}),
                            FilledButton({.key = ValueKey("cycle-custodian-save"),
                                          .onPressed = [&c, chosen] {
                                            Navigator::pop(c, std::string(*chosen));
                                          },
                                          .child = Text("Save")})},
            });
          }});
        }});
    if (!saved) co_return;
    // The empty string of "None" becomes no value, which asks the service to remove the custodian;
    // a cancelled dialog has already left above.
    const std::optional<std::string> userId =
        saved->empty() ? std::nullopt : std::optional<std::string>(*saved);
    const auto done = co_await attempt<Saved>(
        [userId, locationId] { return saveCustodian(userId, locationId); });
    if (!done) co_return;
    if (done->first) {
      snack(*done->first);
      co_return;
    }
    // Putting in the list just read updates the "assigned" mark in the dropdown and the hint about
    // a missing custodian.
    setState([&] { locations_ = done->second; });
    snack("Custodian updated.");
  }

  std::vector<StorageLocationsRow> locations_;
  // sessions_ is searched for today's list, members_ feeds the custodian dialog, and lines_
  // belongs to the session in sessionId_.
  std::vector<base::Json> sessions_, members_, lines_;
  // selected_ may be set without sessionId_: that is a location whose list for today has not been
  // started.
  std::optional<std::int64_t> selected_, sessionId_;
  std::optional<base::Json> session_;
  // The text of the last failure; refusals are never stored here.
  std::optional<std::string> error_;
  // loading_ covers only the first read and hides the whole body, while busy_ covers each service
  // call and leaves the page visible.
  bool loading_ = true, busy_ = false;
};

}  // namespace

// Prefers number and description together, as in "VB-075 — Ball valve", then one of them alone,
// then the part id.
std::string cycleCountPartLabel(const base::Json& line) {
  const base::Json part =
      line.is_object() && line.contains("parts") ? line["parts"] : base::Json();
  const std::string number = textOf(part, "part_number");
  const std::string description = textOf(part, "description");
  if (!number.empty() && !description.empty()) return number + " — " + description;
  // A null or missing part number fails the string test and falls through to the description.
  if (part.is_object() && part.contains("part_number") && part["part_number"].is_string())
    return number;
  if (part.is_object() && part.contains("description") && part["description"].is_string())
    return description;
  // Reached when the line has no part object, or one with neither text; a part_id of 7 gives "Part
  // #7".
  return "Part #" + asReturned(line, "part_id");
}

// A verified line shows the system quantity alone, and an unknown status is shown as it stands.
// Only an adjusted line gets the before and after figures.
std::string cycleCountDoneSubtitle(const base::Json& line) {
  const std::string status = textOf(line, "status");
  if (status == "verified") return "Verified at " + asReturned(line, "system_quantity");
  if (status != "adjusted") return status;
  const double variance = realOf(line, "variance");
  // The sign picks the word and is then removed: going from 12 to 9 with a variance of -3 reads as
  // a write-off of 3. A variance of 0 falls on the overage side.
  const std::string part = variance >= 0 ? "overage +" + realToText(variance)
                                         : "write-off " + realToText(-variance);
  return "Was " + asReturned(line, "system_quantity") + " → " +
         asReturned(line, "counted_quantity") + " (" + part + ")";
}

// The dialog's field and parseCountedQuantity both take their rules from here, so text that passes
// the one is not turned down by the other.
ui::NumberRules countedQuantityRules() {
  return {.kind = ui::NumberKind::quantity,
          .required = true,
          .refusedText = "Enter a valid quantity."};
}

// Gives no value for text that breaks the rules, including empty text, since a count is required.
// Only whether there is a problem matters here; its wording is dropped, so the fixed English
// locale never reaches the user.
std::optional<double> parseCountedQuantity(const std::string& text) {
  const ui::NumberRules rules = countedQuantityRules();
  if (ui::numberProblem(text, rules, ui::EngineLocalizations::forLocale({"en", ""})))
    return std::nullopt;
  return ui::readNumber(text, rules.kind);
}

std::shared_ptr<StateBase> CycleCountScreen::createState() const {
  return std::make_shared<CycleCountState>();
}

}  // namespace app
