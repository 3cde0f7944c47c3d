/*
 * Edits one job's date, time and technician in a modal sheet and saves them through the scheduling
 * service. The state starts from the board entry and keeps the user's choices in fields that
 * nothing writes back until Save. Two lookups run beside the form: the job's backend id, if the
 * entry lacks it, and then the skills the chosen technician is missing. Leave is read from an
 * index passed in, so its notes follow the date and technician on every build. Save asks for
 * confirmation of each such conflict, writes the time, then the crew, and closes with true; an
 * error keeps the sheet open.
 */
#include "app/scheduling/schedule_job_sheet.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/dispatch/job_requirements_editor.h"
#include "app/services/resources/capacity_service.h"
#include "app/services/scheduling/scheduling_service.h"
#include "app/services/sync/sync_context.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/modal_sheet_safe_area.h"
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
#include "engine/widgets/pickers.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

// A snapshot taken when the sheet opens. The state copies what the user may change and reads the
// rest from here.
struct SheetInputs {
  DispatchBoardEntry entry;
  std::vector<TechniciansRow> technicians;
  TechnicianLeaveIndex leave;
  // Not owned, so it must outlive the sheet. Null selects the app's own instance in service().
  SchedulingService* service = nullptr;
};

class ScheduleJobSheet : public StatefulWidget {
 public:
  explicit ScheduleJobSheet(std::shared_ptr<const SheetInputs> inputs)
      : inputs(std::move(inputs)) {}
  std::shared_ptr<const SheetInputs> inputs;
  std::shared_ptr<StateBase> createState() const override;
};

// Date and time are held apart because each has its own picker; _save joins them again.
class ScheduleJobSheetState : public State<ScheduleJobSheet> {
 public:
  void initState() override {
    const auto& entry = in().entry;
    const base::DateTime start = entry.scheduledAt.toLocal();
    // Cut to local midnight, with the hour kept in time_. A job at 13:30 on 5 March gives 5 March
    // 0:00 and 13:30.
    date_ = base::DateTime::local(start.year(), start.month(), start.day());
    time_ = TimeOfDay::of(start);
    technicianId_ = entry.technicianId;
    supabaseJobId_ = entry.supabaseJobId;
    // The skill check needs the backend id. When the entry has none, the lookup starts the check
    // itself once it has found one.
    if (!supabaseJobId_)
      _lookUpBackendId();
    else
      _checkSkills();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = Theme::of(context);
    const auto& wx = WexloomTheme::of(context);
    const auto& entry = in().entry;
    // Worked out anew on each build, so picking another day or technician updates the note with no
    // state of its own.
    const std::optional<TechnicianLeave> leave = _leaveOfChoice();

    std::vector<DropdownMenuItem<std::int64_t>> items;
    for (const auto& tech : in().technicians) {
      std::string label = tech.fullName();
      // The badge is for the date now chosen, so the labels change with the day. Technicians on
      // leave stay selectable; _save asks about them.
      if (const auto off = in().leave.forTechOn(tech.id(), date_))
        label += " (" + off->badge() + ")";
      items.push_back({tech.id(), Text(label)});
    }

    std::vector<Widget> children = {
        Text("Schedule job", {.style = theme.textTheme.titleLarge}),
        Text(entry.title, {.style = TextStyle{.color = wx.secondaryText()}}),
        ListTile({.key = ValueKey("schedule-date"),
                  .leading = Icon(Icons::calendar_today),
                  .title = Text(dateTimeFormat("yMMMd", date_)),
                  .trailing = Icon(Icons::chevron_right),
                  .onTap = [this] { _pickDate(); }}),
        ListTile({.key = ValueKey("schedule-time"),
                  .leading = Icon(Icons::schedule),
                  .title = Text(time_.format(context)),
                  .trailing = Icon(Icons::chevron_right),
                  .onTap = [this] { _pickTime(); }}),
        DropdownButton<std::int64_t>({
            .key = ValueKey("schedule-technician"),
            .value = technicianId_,
            .items = std::move(items),
            .onChanged =
                [this](std::optional<std::int64_t> id) {
                  // Stored before _checkSkills runs, which reads technicianId_ to decide whom to
                  // ask about. An empty id means Unassigned.
                  setState([&] { technicianId_ = id; });
                  _checkSkills();
                },
            .decoration = {.labelText = "Technician"},
            .isExpanded = true,
            .noValue = Text("Unassigned"),
        }),
    };
    if (leave)
      children.push_back(_warningNote(
          wx, "schedule-leave-note",
          leave->technicianName + " is " + toLowerText(leave->badge()) + " that day.", false));
    // Empty both when nothing is missing and when the check has not answered or has failed, so a
    // missing note is no proof that the skills fit.
    if (!missingSkills_.empty())
      children.push_back(_warningNote(wx, "schedule-skills-note",
                                      "Missing skills: " + joined(missingSkills_, ", "), true));
    // The editor is keyed to the backend's job, so it appears once that id is known. Its callback
    // holds the service pointer rather than this state.
    if (supabaseJobId_)
      children.push_back(JobRequirementsEditor(
          *supabaseJobId_, [svc = &service()] { return svc->syncContext(); },
          ValueKey("schedule-requirements")));
    // An empty callback disables the button while a save is running, which prevents a second save
    // from starting.
    children.push_back(
        FilledButton({.key = ValueKey("schedule-save"),
                      .onPressed = saving_ ? std::function<void()>()
                                           : std::function<void()>([this] { _save(); }),
                      .child = Text(saving_ ? "Saving…" : "Save schedule")}));

    // The content scrolls because its height varies with the notes and the requirements editor.
    return makeModalSheetSafeArea(
        {.child = SingleChildScrollView(
             {.padding = EdgeInsets::all(20),
              .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                               .mainAxisSize = MainAxisSize::min,
                               .spacing = 12,
                               .children = std::move(children)})}),
         .heightFactor = 0.92});
  }

 private:
  const SheetInputs& in() const { return *widget().inputs; }
  SchedulingService& service() const {
    return in().service ? *in().service : SchedulingService::instance();
  }

  std::optional<TechnicianLeave> _leaveOfChoice() const {
    return in().leave.forTechOn(technicianId_, date_);
  }

  // Puts the separator between parts and not at the ends: "gas" and "wiring" with ", " give "gas,
  // wiring", and no parts give an empty string.
  static std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (const auto& part : parts) out += (out.empty() ? "" : separator) + part;
    return out;
  }

  static Widget _warningNote(const WexloomTheme& wx, const char* key, std::string text,
                             bool withIcon) {
    std::vector<Widget> row;
    if (withIcon) row.push_back(Icon(Icons::warning, {.color = wx.warning()}));
    // Expanded makes a long text wrap within the row instead of running past its edge.
    row.push_back(Expanded({.child = Text(std::move(text))}));
    return Container({.key = ValueKey(key),
                      .padding = EdgeInsets::all(12),
                      .decoration = BoxDecoration{.color = wx.warning().withOpacity(0.12),
                                                  .borderRadius = BorderRadius::circular(8)},
                      .child = Row({.spacing = 8, .children = std::move(row)})});
  }

  // Fills in the backend id after the sheet is already on screen, so the form can be used while
  // the lookup runs.
  Task<> _lookUpBackendId() {
    try {
      auto id = co_await service().resolveSupabaseJobId(in().entry.jobId);
      // Without an id there is nothing to check, and a closed sheet must not be updated.
      if (!id || !mounted()) co_return;
      setState([&] { supabaseJobId_ = id; });
      _checkSkills();
    } catch (...) {
      // The sheet stays usable; a save looks the id up again.
    }
  }

  // Only the answer for the latest choice counts; any failure lists nothing.
  Task<> _checkSkills() {
    // Numbers the request. If technician A is check 1 and B is check 2, a late answer for A finds
    // skillChecks_ at 2 and is dropped, so it cannot overwrite B's.
    const int asked = ++skillChecks_;
    std::vector<std::string> missing;
    // With no job id or no technician the service is not asked, but the method still goes on to
    // clear the list left by an earlier choice. The date plays no part, so _pickDate does not
    // repeat the check.
    if (supabaseJobId_ && technicianId_) {
      try {
        const SyncContext ctx = co_await service().syncContext();
        missing =
            co_await CapacityService::missingSkillsForTech(ctx, *supabaseJobId_, *technicianId_);
      } catch (...) {
        missing.clear();
      }
    }
    // Both tests come after the awaits, the one place where the sheet can have closed or the
    // choice moved on.
    if (!mounted() || asked != skillChecks_) co_return;
    setState([&] { missingSkills_ = std::move(missing); });
  }

  Task<> _pickDate() {
    const base::DateTime now = base::DateTime::now();
    // Offers days from 30 back to 365 ahead of now, so a job can also be recorded on a recent past
    // day.
    auto picked =
        co_await showDatePicker(context(), {.initialDate = date_,
                                            .firstDate = now.subtract(std::chrono::hours(24 * 30)),
                                            .lastDate = now.add(std::chrono::hours(24 * 365))});
    // A cancelled picker returns nothing and leaves the date as it was.
    if (picked) setState([&] { date_ = *picked; });
  }

  Task<> _pickTime() {
    auto picked = co_await showTimePicker(context(), {.initialTime = time_});
    if (picked) setState([&] { time_ = *picked; });
  }

  // "Assign anyway" answers true; Cancel or dismissing, false.
  Task<bool> _confirm(std::string title, std::string text) {
    // The builder copies both strings, since it may run again for a rebuild of the dialog.
    auto answer = co_await showDialog<bool>(
        context(), {.builder = [title, text](BuildContext& c) {
          return AlertDialog(
              {.title = Text(title),
               .content = Text(text),
               .actions = {TextButton({.onPressed = [&c] { Navigator::pop(c, false); },
                                       .child = Text("Cancel")}),
                           TextButton({.onPressed = [&c] { Navigator::pop(c, true); },
                                       .child = Text("Assign anyway")})}});
        }});
    co_return answer.value_or(false);
  }

  // Conflicts are asked about first and the writes come last, so cancelling either question leaves
  // the job untouched. A technician who is on leave and also lacks skills brings up both dialogs,
  // leave first.
  Task<> _save() {
    if (const auto leave = _leaveOfChoice()) {
      const std::string text =
          leave->isSick() ? "This technician is out sick. Assign anyway, or pick someone else?"
                          : "This technician is off (" + leave->leaveLabel() + "). Assign anyway?";
      const bool go = co_await _confirm(
          leave->technicianName + " is " + toLowerText(leave->shortBadge()), text);
      if (!go) co_return;
    }
    if (!missingSkills_.empty()) {
      const bool go = co_await _confirm(
          "Missing skills",
          "This technician is missing: " + joined(missingSkills_, ", ") + ".\n\nAssign anyway?");
      if (!go) co_return;
    }
    // Set after the questions, so that a cancelled one returns to a sheet whose button still
    // works.
    setState([&] { saving_ = true; });
    std::optional<std::string> error;
    try {
      const auto& entry = in().entry;
      // Joins the two fields into one local moment: 5 March and 13:30 become 5 March 13:30 local
      // time.
      const base::DateTime start =
          base::DateTime::local(date_.year(), date_.month(), date_.day(), time_.hour, time_.minute);
      // Stays empty unless the current status is one to promote, so the update carries a new
      // status just for those jobs.
      std::optional<std::string> status;
      if (SchedulingService::shouldPromoteToScheduled(entry.status)) status = "Scheduled";
      // Uses the device's job id, so the time can be saved before the backend id is known. An
      // exception here skips the crew change below.
      co_await service().updateScheduledDate(entry.jobId, start, status);
      // The lookup at opening may have failed or still be running, so it is tried once more. With
      // no id, or with Unassigned chosen, the crew is left as it is.
      std::optional<std::int64_t> backendId = supabaseJobId_;
      if (!backendId) backendId = co_await service().resolveSupabaseJobId(entry.jobId);
      // The chosen one takes the entry's technician's place; the rest of the crew stays.
      if (backendId && technicianId_)
        co_await service().swapTechnicianOnJob(*backendId, entry.technicianId, *technicianId_);
    } catch (...) {
      error = base::describeError(std::current_exception());
    }
    // Runs after success and failure alike, so an error gives the button back for another try.
    setState([&] { saving_ = false; });
    if (!error) {
      Navigator::pop(context(), true);
      co_return;
    }
    base::unawaited(
        ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(*error)})));
  }

  // A placeholder until initState sets the entry's day, before the first build reads it.
  base::DateTime date_ = base::DateTime::fromMicrosecondsSinceEpoch(0);
  TimeOfDay time_;
  std::optional<std::int64_t> technicianId_;
  std::optional<std::int64_t> supabaseJobId_;
  bool saving_ = false;
  std::vector<std::string> missingSkills_;
  // Counts the skill checks started; an answer is used when its number is still the latest.
  int skillChecks_ = 0;
};

std::shared_ptr<StateBase> ScheduleJobSheet::createState() const {
  return std::make_shared<ScheduleJobSheetState>();
}

}  // namespace

base::Future<bool> showScheduleJobSheet(BuildContext& context, DispatchBoardEntry entry,
                                        std::vector<TechniciansRow> technicians,
                                        TechnicianLeaveIndex leave, SchedulingService* service) {
  // The builder holds a shared pointer, so a repeated build reuses the same roster and leave index
  // instead of copying them.
  auto inputs = std::make_shared<const SheetInputs>(
      SheetInputs{std::move(entry), std::move(technicians), std::move(leave), service});
  auto result = co_await showModalBottomSheet<bool>(
      context, {.builder = [inputs](BuildContext&) { return make<ScheduleJobSheet>(inputs); },
                .isScrollControlled = true});
  // True comes from a completed save alone; dismissing the sheet yields no value and so false.
  co_return result.value_or(false);
}

}  // namespace app
