/*
 * Shows the jobs and technicians of one day and sends fill-ins, technician swaps and schedule
 * edits to the services. A change of day, a retry and a saved edit all go through _refresh(),
 * which empties the screen, awaits _load() and puts in either a whole DayLoad or an error. Edits
 * do not patch the loaded data: they call an action and load the day again. loads_ numbers the
 * loads, so a late answer to an older one is dropped. Data is reached through actions_, whose
 * empty members withDefaults() fills in.
 */
#include "app/admin/admin_schedule_tab.h"

#include <cstdio>
#include <utility>

#include "app/scheduling/schedule_job_sheet.h"
#include "app/services/identity/organization_location_service.h"
#include "app/services/identity/technician_location_service.h"
#include "app/services/scheduling/scheduling_service.h"
#include "app/services/sync/sync_context.h"
#include "app/services/time_off/pto_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/wexloom_util.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/async.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {

namespace {

using namespace ui;

const IconData kToday{0xe8df}, kStore{0xe8d1}, kPersonOff{0xe510}, kEditCalendar{0xe742};

// Fills the empty members and keeps those the caller set, so a test can replace just the calls it
// cares about. After this every action can be called, and the code below does not check for empty
// ones.
AdminScheduleTabActions withDefaults(AdminScheduleTabActions a) {
  if (!a.entries)
    a.entries = [](base::DateTime day) {
      return SchedulingService::instance().getDispatchBoardForDay(day);
    };
  if (!a.technicians)
    a.technicians = [] { return SchedulingService::instance().getActiveTechnicians(); };
  if (!a.shops) a.shops = [] { return OrganizationLocationService::instance().listActive(); };
  if (!a.dayAssignments)
    a.dayAssignments = [](base::DateTime day) {
      return TechnicianLocationService::instance().listDayAssignments(day);
    };
  if (!a.effectiveLocations)
    a.effectiveLocations = [](base::DateTime day, std::vector<TechniciansRow> technicians) {
      return TechnicianLocationService::instance().effectiveLocationsForDay(day,
                                                                            std::move(technicians));
    };
  if (!a.leaveIndex)
    a.leaveIndex = [](base::DateTime day, std::optional<std::vector<TechniciansRow>> technicians)
        -> base::Future<TechnicianLeaveIndex> {
      // The day is passed as both the first and the last, which makes the range one day long. The
      // technicians may be absent: _assignTech() asks without a list.
      co_return co_await PtoService::leaveIndex(co_await SyncContext::current(), day, day,
                                                std::move(technicians));
    };
  if (!a.setFillIn)
    a.setFillIn = [](base::DateTime day, std::int64_t shop, std::int64_t tech) {
      return TechnicianLocationService::instance().setDayAssignment(day, shop, tech);
    };
  if (!a.clearFillIn)
    a.clearFillIn = [](base::DateTime day, std::int64_t tech) {
      return TechnicianLocationService::instance().clearDayAssignment(day, tech);
    };
  if (!a.resolveJobId)
    a.resolveJobId = [](std::string jobId) {
      return SchedulingService::instance().resolveSupabaseJobId(std::move(jobId));
    };
  if (!a.swapTechnician)
    a.swapTechnician = [](std::int64_t job, std::optional<std::int64_t> from, std::int64_t to) {
      return SchedulingService::instance().swapTechnicianOnJob(job, from, to);
    };
  if (!a.openScheduleSheet)
    a.openScheduleSheet = [](BuildContext& context, DispatchBoardEntry entry,
                             std::vector<TechniciansRow> technicians, TechnicianLeaveIndex leave) {
      return showScheduleJobSheet(context, std::move(entry), std::move(technicians),
                                  std::move(leave));
    };
  return a;
}

// What one load of a day gives.
struct DayLoad {
  std::vector<DispatchBoardEntry> entries;
  // The order here is the order of the technician cards and of the names in each job's dropdown.
  std::vector<TechniciansRow> technicians;
  // Empty when the shops could not be read, which hides the technician cards.
  std::vector<OrganizationLocationsRow> shops;
  // Technician id to shop id. A technician without an entry has no fill-in that day.
  std::map<std::int64_t, std::int64_t> dayFillInByTech;
  // Technician id to the shop that counts for the day. The value can be empty even when the
  // technician is present, so a reader checks both.
  std::map<std::int64_t, std::optional<std::int64_t>> effectiveLocationByTech;
  TechnicianLeaveIndex leave;
};

// The object check comes first, so value() is called on objects only. A missing column reaches
// usableId() as a null Json, and the caller gets nullopt for whatever usableId() turns down.
std::optional<std::int64_t> idIn(const base::Json& row, const char* column) {
  return row.is_object() ? usableId(row.value(column, base::Json())) : std::nullopt;
}

// Both sides are made local before the parts are compared, because one instant can fall on two
// dates. At UTC+1, 23:30 UTC on March 5 is already March 6.
bool sameDate(const base::DateTime& a, const base::DateTime& b) {
  const base::DateTime x = a.toLocal(), y = b.toLocal();
  return x.year() == y.year() && x.month() == y.month() && x.day() == y.day();
}

// The same time of day on the calendar date `days` away (a day of a clock change is not 24 h).
base::DateTime stepDays(const base::DateTime& day, int days) {
  const base::DateTime d = day.toLocal();
  // The day number may leave the month, and local() has to carry it over: January 31 plus 1 asks
  // for January 32, meaning February 1, and March 1 minus 1 asks for day 0, the last of February.
  // Seconds are dropped.
  return base::DateTime::local(d.year(), d.month(), d.day() + days, d.hour(), d.minute());
}

// Always one decimal, so 2 gives "2.0" and 1.5 gives "1.5". snprintf cuts a longer number to the
// buffer instead of writing past it.
std::string hoursText(double hours) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", hours);
  return text;
}

// What is on screen follows from two optionals: error_ set means the error view, data_ set means
// the board, and neither means a load is running. _refresh() is where both are written.
class AdminScheduleTabState : public State<AdminScheduleTab> {
 public:
  void initState() override {
    // The actions and the day are set before _refresh(), which reads both.
    actions_ = withDefaults(widget().actions);
    day_ = base::DateTime::now();
    _refresh();
  }

  // The header does not depend on the load, so the day buttons keep working while a day is loading
  // and after it failed.
  Widget build(BuildContext& context) override {
    const auto& wx = WexloomTheme::of(context);
    std::vector<Widget> header = {
        Text("Schedule", {.style = wx.titleMedium()}),
        Text("Assign technicians, set day fill-ins for other shops, and adjust job times.",
             {.style = wx.bodySmall().merge({.color = wx.secondaryText()})}),
        Row({.children = {IconButton({.key = ValueKey("schedule-today"),
                                      .onPressed = [this] { _setDay(base::DateTime::now()); },
                                      .tooltip = "Today",
                                      .child = Icon(kToday)}),
                          IconButton({.key = ValueKey("schedule-prev"),
                                      .onPressed = [this] { _setDay(stepDays(day_, -1)); },
                                      .child = Icon(Icons::chevron_left)}),
                          Text(_dayLabel(),
                               {.key = ValueKey("schedule-day"), .style = wx.titleSmall()}),
                          IconButton({.key = ValueKey("schedule-next"),
                                      .onPressed = [this] { _setDay(stepDays(day_, 1)); },
                                      .child = Icon(Icons::chevron_right)})}}),
    };
    return Column(
        {.key = ValueKey("admin-schedule"),
         .crossAxisAlignment = CrossAxisAlignment::stretch,
         .children = {Padding({.padding = EdgeInsets::fromLTRB(16, 12, 16, 0),
                               .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                .spacing = 4,
                                                .children = std::move(header)})}),
                      Expanded({.child = _body(wx)})}});
  }

 private:
  // The clock is read on each call, so after midnight the next build stops calling the old day
  // today.
  bool _isToday(const base::DateTime& day) const { return sameDate(day, base::DateTime::now()); }

  std::string _dayLabel() const {
    // Today's label leaves out the year, as in "Today · Mar 5"; another day reads "Mar 5, 2026".
    if (_isToday(day_)) return "Today · " + dateTimeFormat("MMMd", day_);
    return dateTimeFormat("yMMMd", day_);
  }

  // Loads even when the day is the same, so the Today button also serves to refresh today.
  void _setDay(base::DateTime day) {
    setState([&] { day_ = day; });
    _refresh();
  }

  void snack(std::string text) {
    // Nothing waits for the snack bar to close, so its result is dropped on purpose.
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(std::move(text)), .duration = std::chrono::seconds(4)})));
  }

  // Only the newest load is shown.
  Task<> _refresh() {
    // Each load remembers its own number. If the user steps twice and starts loads 2 and 3, and 2
    // answers last, it finds loads_ at 3 and leaves the screen alone.
    const int asked = ++loads_;
    // Clearing both brings up the spinner and takes the old day's cards away, so nothing can be
    // edited under the new day's label while it loads.
    setState([&] {
      data_.reset();
      error_.reset();
    });
    // Result and error wait in locals until the number has been checked, so an outdated failure is
    // dropped just like an outdated result.
    std::optional<DayLoad> loaded;
    std::optional<std::string> error;
    try {
      loaded = co_await _load(day_);
    } catch (...) {
      error = base::describeError(std::current_exception());
    }
    if (asked != loads_) co_return;
    setState([&] {
      // One of the two is empty here, since a load that threw never assigned its result.
      data_ = std::move(loaded);
      error_ = std::move(error);
    });
  }

  // The calls run one after another. A failure of the jobs, the technicians or the leave index
  // leaves this method as an exception, and _refresh() turns it into the error view.
  Task<DayLoad> _load(base::DateTime day) {
    DayLoad d;
    d.entries = co_await actions_.entries(day);
    d.technicians = co_await actions_.technicians();
    // Shops and fill-ins are extras: a failure keeps what came before it.
    try {
      // Where a failure happens decides what is lost. Without shops the technician cards are
      // hidden. If only the day assignments fail, the cards appear but show no fill-ins and no
      // effective shop.
      d.shops = co_await actions_.shops();
      for (const auto& row : co_await actions_.dayAssignments(day)) {
        const auto tech = idIn(row, "technician_id");
        const auto shop = idIn(row, "organization_location_id");
        // A row lacking a usable id on either side is skipped. If a technician has two rows, the
        // later one wins.
        if (tech && shop) d.dayFillInByTech[*tech] = *shop;
      }
      d.effectiveLocationByTech = co_await actions_.effectiveLocations(day, d.technicians);
    } catch (...) {
    }
    // Kept outside the try block: a board without leave marks would show absent technicians as
    // available, so this failure fails the load.
    d.leave = co_await actions_.leaveIndex(day, d.technicians);
    co_return d;
  }

  Widget _body(const WexloomTheme& wx) {
    // The error is tested before the data, because after a failed load data_ is empty as well and
    // the spinner would show forever.
    if (error_) {
      return Center(Padding(
          {.padding = EdgeInsets::all(24),
           .child = Column(
               {.mainAxisSize = MainAxisSize::min,
                .spacing = 12,
                .children = {Text(*error_, {.key = ValueKey("schedule-error"),
                                            .style = wx.bodyMedium().merge({.color = wx.error()}),
                                            .textAlign = TextAlign::center}),
                             OutlinedButton({.key = ValueKey("schedule-retry"),
                                             .onPressed = [this] { _refresh(); },
                                             .child = Text("Retry")})}})}));
    }
    if (!data_) return Center(CircularProgressIndicator());
    // This reference is good for the current build only, since the next reload destroys the
    // DayLoad. The handlers of the cards therefore capture copies of the technician or the job.
    const DayLoad& d = *data_;
    std::vector<Widget> rows;
    // With no shops there is nothing to choose from, so the whole section goes; the jobs below are
    // still listed.
    if (!d.shops.empty() && !d.technicians.empty()) {
      rows.push_back(_sectionHeader("Tech locations for this day", kStore, wx.primaryText()));
      rows.push_back(Text("Home is permanent. Fill-in covers another shop for this day only.",
                          {.style = wx.bodySmall().merge({.color = wx.secondaryText()})}));
      for (const auto& tech : d.technicians) rows.push_back(_technicianCard(wx, d, tech));
    }
    if (d.entries.empty()) {
      rows.push_back(Padding({.padding = EdgeInsets::all(24),
                              .child = Center(Text("No jobs scheduled for this day.",
                                                   {.key = ValueKey("schedule-no-jobs")}))}));
    } else {
      std::vector<const DispatchBoardEntry*> open, assigned;
      // Splits the jobs by whether they have a technician and keeps the loaded order within each
      // group. Pointers avoid copying the entries, which do not change during the build. Jobs with
      // technicians 7, none and 9 give "Unassigned (1)" and "Assigned (2)".
      for (const auto& e : d.entries) (e.technicianId ? assigned : open).push_back(&e);
      if (!open.empty()) {
        rows.push_back(_sectionHeader("Unassigned (" + std::to_string(open.size()) + ")",
                                      kPersonOff, wx.warning()));
        for (const auto* e : open) rows.push_back(_jobCard(wx, d, *e));
      }
      if (!assigned.empty()) {
        rows.push_back(_sectionHeader("Assigned (" + std::to_string(assigned.size()) + ")",
                                      Icons::people, wx.primary()));
        for (const auto* e : assigned) rows.push_back(_jobCard(wx, d, *e));
      }
    }
    return SingleChildScrollView(
        {.padding = EdgeInsets::fromLTRB(12, 8, 12, 24),
         .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .spacing = 8,
                          .children = std::move(rows)})});
  }

  // The colour applies to the icon only; the title keeps the default text colour.
  static Widget _sectionHeader(std::string title, IconData icon, Color colour) {
    return Padding(
        {.padding = EdgeInsets::fromLTRB(4, 8, 4, 0),
         .child =
             Row({.spacing = 8,
                  .children = {Icon(icon, {.size = 18, .color = colour}),
                               Text(std::move(title), {.style = TextStyle{.fontWeight = 600}})}})});
  }

  // An id that is not among the loaded shops still gets a name: with shops 1 and 2 loaded, id 9
  // gives "Location #9". Without an id the answer is "Unassigned".
  std::string _shopName(const DayLoad& d, std::optional<std::int64_t> id) const {
    if (!id) return "Unassigned";
    for (const auto& shop : d.shops)
      if (shop.id() == *id) return shop.displayLabel();
    return "Location #" + std::to_string(*id);
  }

  // One technician's home, effective shop and fill-in choice for the day. The dropdown is built
  // from the loaded data, so a new choice takes hold once _setFillIn() has saved it and the day is
  // loaded again.
  Widget _technicianCard(const WexloomTheme& wx, const DayLoad& d, const TechniciansRow& tech) {
    const std::int64_t id = tech.id();
    const std::string name = tech.getField<std::string>("full_name").value_or("");
    std::string title = name;
    // Asks about the shown day, not about the current date, so browsing ahead marks leave that is
    // still to come.
    if (const auto leave = d.leave.forTechOn(id, day_)) title += " · " + leave->badge();
    const auto home = tech.homeOrganizationLocationId();
    std::string line = "Home: " + _shopName(d, home);
    const auto fillIn = d.dayFillInByTech.find(id);
    if (fillIn != d.dayFillInByTech.end()) line += " · Fill-in active";
    // The arrow appears only when the effective shop is known and differs from the home. With home
    // North Shop and a fill-in at South Yard the line reads "Home: North Shop · Fill-in active →
    // South Yard".
    if (const auto eff = d.effectiveLocationByTech.find(id);
        eff != d.effectiveLocationByTech.end() && eff->second && eff->second != home)
      line += " → " + _shopName(d, eff->second);

    // The value 0 stands for no fill-in, which relies on no shop having that id.
    std::vector<DropdownMenuItem<std::int64_t>> items = {{0, Text("None (use home)")}};
    // True from the start when there is no fill-in, as the 0 item covers that case. Otherwise the
    // loop has to find the shop among the items.
    bool listed = fillIn == d.dayFillInByTech.end();
    for (const auto& shop : d.shops) {
      items.push_back({shop.id(), Text(shop.displayLabel(),
                                       {.maxLines = 1, .overflow = TextOverflow::ellipsis})});
      if (!listed && shop.id() == fillIn->second) listed = true;
    }
    // A fill-in at a shop that is no longer active is named, not shown as none.
    std::optional<std::int64_t> value = std::int64_t{0};
    if (fillIn != d.dayFillInByTech.end()) value = fillIn->second;
    // No item carries this shop, so the value is left empty and the hint names it instead. A
    // fill-in at shop 9 with only 1 and 2 loaded shows "Location #9".
    if (!listed) value.reset();
    return Card(
        {.key = ValueKey("tech-card-" + std::to_string(id)),
         .child = Padding(
             {.padding = EdgeInsets::all(12),
              .child = Column(
                  {.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .spacing = 4,
                   .children = {
                       Text(title, {.key = ValueKey("tech-title-" + std::to_string(id)),
                                    .style = wx.titleSmall()}),
                       Text(line, {.key = ValueKey("tech-line-" + std::to_string(id)),
                                   .style = wx.bodySmall().merge({.color = wx.secondaryText()})}),
                       DropdownButton<std::int64_t>(
                           {.key = ValueKey("fill-in-" + std::to_string(id)),
                            .value = value,
                            .items = std::move(items),
                            .onChanged =
                                [this, tech](std::optional<std::int64_t> shop) {
                                  if (!shop) return;
                                  // Turns the 0 item into nullopt, the form in which _setFillIn()
                                  // takes a removal.
                                  _setFillIn(tech, *shop == 0 ? std::nullopt : shop);
                                },
                            .hint = Text(listed ? "" : _shopName(d, fillIn->second)),
                            .decoration = {.labelText = "Fill-in location today"},
                            .isExpanded = true})}})})});
  }

  Widget _jobCard(const WexloomTheme& wx, const DayLoad& d, const DispatchBoardEntry& entry) {
    // The 0 item gives a job without a technician a matching entry to show; choosing it changes
    // nothing.
    std::vector<DropdownMenuItem<std::int64_t>> items = {{0, Text("Unassigned")}};
    for (const auto& tech : d.technicians) {
      std::string label = tech.getField<std::string>("full_name").value_or("");
      // Technicians on leave stay in the list with a mark. The question whether to assign them
      // anyway comes later, in _assignTech().
      if (const auto leave = d.leave.forTechOn(tech.id(), day_))
        label += " (" + leave->badge() + ")";
      items.push_back({tech.id(), Text(label)});
    }
    std::vector<Widget> children = {InkWell(
        {.key = ValueKey("job-card-" + entry.jobId),
         .onTap = [this, entry] { _openScheduleSheet(entry); },
         .child = Padding(
             {.padding = EdgeInsets::fromLTRB(16, 12, 16, 8),
              .child = Row(
                  {.spacing = 12,
                   .children = {
                       Text(dateTimeFormat("jm", entry.scheduledAt.toLocal()),
                            {.style = TextStyle{.fontWeight = 700}, .softWrap = false}),
                       Expanded({.child = Column(
                                     {.crossAxisAlignment = CrossAxisAlignment::start,
                                      .children = {Text(entry.title),
                                                   Text(entry.clientName,
                                                        {.style = wx.bodySmall().merge(
                                                             {.color = wx.secondaryText()})})}})}),
                       Icon(kEditCalendar)}})})})};
    // The estimate is optional and its line is left out when there is none; 2 hours reads "Est.
    // 2.0h".
    if (entry.estimatedHours)
      children.push_back(Padding({.padding = EdgeInsets::symmetric(16, 0),
                                  .child = Text("Est. " + hoursText(*entry.estimatedHours) + "h",
                                                {.style = wx.bodySmall()})}));
    children.push_back(Padding(
        {.padding = EdgeInsets::fromLTRB(16, 0, 16, 12),
         .child = DropdownButton<std::int64_t>({.key = ValueKey("job-tech-" + entry.jobId),
                                                .value = entry.technicianId.value_or(0),
                                                .items = std::move(items),
                                                .onChanged =
                                                    [this, entry](std::optional<std::int64_t> id) {
                                                      // A job is not unassigned here.
                                                      if (id && *id != 0) _assignTech(entry, *id);
                                                    },
                                                .decoration = {.labelText = "Technician"},
                                                .isExpanded = true})}));
    return Card({.child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                  .children = std::move(children)})});
  }

  // An empty shop removes the fill-in, any other value sets it. The arguments are taken by value
  // because the coroutine is still using them after the card that started it may have been
  // rebuilt.
  Task<> _setFillIn(TechniciansRow tech, std::optional<std::int64_t> shop) {
    const std::string name = tech.getField<std::string>("full_name").value_or("");
    std::optional<std::string> error;
    try {
      if (shop)
        co_await actions_.setFillIn(day_, *shop, tech.id());
      else
        co_await actions_.clearFillIn(day_, tech.id());
    } catch (...) {
      error = base::describeError(std::current_exception());
    }
    // A failed save does not reload, so the board stays as it was and the user can choose again at
    // once.
    if (error) {
      snack("Could not save fill-in: " + *error);
      co_return;
    }
    snack(shop ? "Fill-in saved for " + name : name + " back to home location");
    _refresh();
  }

  // Assigns in three steps: check the leave, find the backend's id for the job, then swap. Each
  // step may end the method before anything has been written.
  Task<> _assignTech(DispatchBoardEntry entry, std::int64_t technicianId) {
    // Leave is read again rather than taken from data_, since it may have been entered after the
    // board was loaded.
    const TechnicianLeaveIndex fresh = co_await actions_.leaveIndex(day_, std::nullopt);
    if (const auto leave = fresh.forTechOn(technicianId, day_)) {
      const std::string title = leave->technicianName + " is " + toLowerText(leave->shortBadge());
      const std::string text = leave->isSick() ? "This technician is out sick. Assign anyway?"
                                               : "This technician is off. Assign anyway?";
      // The answer is true or false from the buttons and empty if the dialog closes without one.
      const auto answer = co_await showDialog<bool>(
          context(), {.builder = [title, text](BuildContext& c) {
            // The buttons pop through the dialog's own context and hand their answer to the
            // waiting coroutine.
            return AlertDialog(
                {.title = Text(title),
                 .content = Text(text),
                 .actions = {TextButton({.key = ValueKey("assign-cancel"),
                                         .onPressed = [&c] { Navigator::pop(c, false); },
                                         .child = Text("Cancel")}),
                             TextButton({.key = ValueKey("assign-anyway"),
                                         .onPressed = [&c] { Navigator::pop(c, true); },
                                         .child = Text("Assign anyway")})}});
          }});
      // Only an explicit true goes on. Cancelling reloads the day, so the dropdown is drawn again
      // from the stored technician.
      if (answer != std::optional<bool>(true)) {
        _refresh();
        co_return;
      }
    }
    // The id that came with the entry saves a lookup. Otherwise the local job id is resolved, and
    // if that finds nothing the swap has no job to name, so the user is told to sync first.
    std::optional<std::int64_t> backendId = entry.supabaseJobId;
    if (!backendId) backendId = co_await actions_.resolveJobId(entry.jobId);
    if (!backendId) {
      snack("Sync this job to the cloud before assigning.");
      co_return;
    }
    // For an unassigned job entry.technicianId is empty, so the swap is asked to add the
    // technician without naming one to replace.
    try {
      // The chosen technician takes the shown one's place; the rest of the crew stays.
      co_await actions_.swapTechnician(*backendId, entry.technicianId, technicianId);
    } catch (...) {
      base::reportUnhandledError(std::current_exception());
      co_return;
    }
    snack("Technician assigned");
    _refresh();
  }

  Task<> _openScheduleSheet(DispatchBoardEntry entry) {
    // Copied before the first wait, because a reload in the meantime empties data_. If a load is
    // already running, the sheet gets an empty list.
    const std::vector<TechniciansRow> technicians =
        data_ ? data_->technicians : std::vector<TechniciansRow>{};
    const TechnicianLeaveIndex leave = co_await actions_.leaveIndex(day_, technicians);
    const bool saved = co_await actions_.openScheduleSheet(context(), entry, technicians, leave);
    // A sheet closed without saving changed nothing, so the board is kept as it is.
    if (saved) _refresh();
  }

  AdminScheduleTabActions actions_;
  // Only a starting value; initState() replaces it with the current time before the first load.
  base::DateTime day_ = base::DateTime::fromMicrosecondsSinceEpoch(0);
  std::optional<DayLoad> data_;
  std::optional<std::string> error_;
  // Number of the newest load. It only goes up, so two loads of one screen do not share a number.
  int loads_ = 0;
};

}  // namespace

// The actions are stored as given, empty members included; the state fills its own copy in
// initState().
AdminScheduleTab::AdminScheduleTab(AdminScheduleTabActions actions, ui::Key key)
    : StatefulWidget(std::move(key)), actions(std::move(actions)) {}

std::shared_ptr<ui::StateBase> AdminScheduleTab::createState() const {
  return std::make_shared<AdminScheduleTabState>();
}

}  // namespace app
