/*
 * Shows the jobs an absent technician has during a leave and lets the user hand each one over or
 * text its customer. The public function packs its arguments into one shared, immutable block and
 * awaits a modal sheet built around it. The sheet's state loads roster and jobs once when it
 * starts, then draws a spinner, an error, an empty note or the cards from the fields that load
 * fills. Dropdown choices wait in a map keyed by job id until Assign sends one to the coverage
 * service and drops the job from the list. After an await, state is touched again only if the
 * sheet is still mounted.
 */
#include "app/schedule/sick_coverage_sheet.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "app/backend/supabase/database/tables/technicians.h"
#include "app/services/scheduling/scheduling_service.h"
#include "app/services/scheduling/sick_coverage_service.h"
#include "app/services/scheduling/technician_leave_index.h"
#include "app/services/sync/sync_context.h"
#include "app/wexloom/modal_sheet_safe_area.h"
#include "app/wexloom/wexloom_util.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/sms_composer_launcher.h"
#include "base/async.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

// What one opening of the sheet works on. It is shared as const, so rebuilding the widget copies a
// pointer and not the request.
struct SheetInputs {
  PtoRequest request;
  std::string technicianName;
  // When empty, _load looks for the roster row whose user is the request's.
  std::optional<std::int64_t> technicianId;
  // Not owned, so a service passed in must outlive the sheet. Null means the app's own instance,
  // chosen in service().
  SickCoverageService* service = nullptr;
};

// Compares calendar days in local time, so 9:00 and 17:00 on 5 March are the same day, while 23:59
// and 0:01 the next morning are not.
bool sameDay(const base::DateTime& a, const base::DateTime& b) {
  const base::DateTime x = a.toLocal(), y = b.toLocal();
  return x.year() == y.year() && x.month() == y.month() && x.day() == y.day();
}

class SickCoverageSheet : public StatefulWidget {
 public:
  explicit SickCoverageSheet(std::shared_ptr<const SheetInputs> inputs)
      : inputs(std::move(inputs)) {}
  std::shared_ptr<const SheetInputs> inputs;
  std::shared_ptr<StateBase> createState() const override;
};

// Holds what _load fetched and the picks made since. The cards are drawn from these fields, so a
// change to them after the first build goes through setState.
class SickCoverageSheetState : public State<SickCoverageSheet> {
 public:
  void initState() override { _load(); }

  Widget build(BuildContext& context) override {
    const auto& theme = Theme::of(context);
    const auto& wx = WexloomTheme::of(context);
    const PtoRequest& request = in().request;
    const std::string& name = in().technicianName;
    // Leave type "sick" gives "Cover Sam Ortiz's jobs"; any other type gives "Sam Ortiz is off".
    const std::string title =
        request.leaveType == "sick" ? "Cover " + name + "'s jobs" : name + " is off";
    // A one-day leave prints a single date, "Mar 5, 2027"; a longer one prints both ends joined by
    // an en dash.
    const std::string dates =
        sameDay(request.startsOn, request.endsOn)
            ? dateTimeFormat("yMMMd", request.startsOn)
            : dateTimeFormat("yMMMd", request.startsOn) + " \u2013 " +
                  dateTimeFormat("yMMMd", request.endsOn);

    // The sheet keeps a fixed three quarters of the height, and the Expanded body takes what the
    // texts and the Done button leave. The job list therefore scrolls inside the sheet while Done
    // stays in view.
    return makeModalSheetSafeArea(
        {.child = Padding(
             {.padding = EdgeInsets::all(20),
              .child = Column(
                  {.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .spacing = 12,
                   .children = {
                       Text(title, {.key = ValueKey("cover-title"),
                                    .style = theme.textTheme.titleMedium}),
                       Text(ptoLeaveLabel(request.leaveType) + " \u00b7 " + dates +
                                ". Put someone else on the work, or text the customer a delay.",
                            {.style = TextStyle{.color = wx.secondaryText()}}),
                       Expanded({.child = _body(wx)}),
                       FilledButton({.key = ValueKey("cover-done"),
                                     .onPressed = [this] { Navigator::pop(this->context(), true); },
                                     .child = Text("Done")}),
                   }})}),
         .heightFactor = 0.75,
         .fixedHeight = true});
  }

 private:
  const SheetInputs& in() const { return *widget().inputs; }
  SickCoverageService& service() const {
    return in().service ? *in().service : SickCoverageService::instance();
  }

  // Everyone active but the absent person may take a job.
  std::vector<const TechniciansRow*> available() const {
    // The pointers refer to elements of technicians_, so use them within one build and don't keep
    // them: replacing the vector would leave them dangling. A row with no user compares unequal to
    // the request's user and is offered. The filter goes by user even when a technician id was
    // passed in.
    std::vector<const TechniciansRow*> out;
    for (const auto& tech : technicians_)
      if (tech.userId() != std::optional<std::string>(in().request.userId)) out.push_back(&tech);
    return out;
  }

  // The order of the tests matters. jobs_ is empty while loading and after a failed load too, so
  // testing it first would announce a clear dispatch before anything is known.
  Widget _body(const WexloomTheme& wx) {
    if (loading_) return Center(CircularProgressIndicator({.key = ValueKey("cover-loading")}));
    if (error_)
      return Center(Text(*error_, {.key = ValueKey("cover-error"),
                                   .style = TextStyle{.color = wx.error()},
                                   .textAlign = TextAlign::center}));
    if (jobs_.empty())
      return Center(Text("No jobs on those days. Dispatch is clear.",
                         {.style = TextStyle{.color = wx.secondaryText()},
                          .textAlign = TextAlign::center}));
    return ListViewBuilder({.key = ValueKey("cover-jobs"),
                            .itemCount = int(jobs_.size()),
                            .itemBuilder = [this](BuildContext& c, int i) {
                              return _jobCard(c, jobs_[std::size_t(i)]);
                            },
                            .itemExtent = 200});
  }

  // Draws one job with its dropdown and two buttons. The callbacks outlive this call, and entry
  // refers to an element of jobs_ that a reassignment erases, so they capture copies of the entry
  // or its id.
  Widget _jobCard(BuildContext& context, const DispatchBoardEntry& entry) {
    const auto& theme = Theme::of(context);
    const auto& wx = WexloomTheme::of(context);
    // An empty list leaves Assign without a callback, which disables it; Text delay stays
    // available.
    const auto others = available();
    std::vector<DropdownMenuItem<std::int64_t>> items;
    for (const auto* tech : others) items.push_back({tech->id(), Text(tech->fullName())});
    const auto pick = picks_.find(entry.jobId);
    const base::DateTime at = entry.scheduledAt.toLocal();
    // Copied because the dropdown's callback needs the id after this build has returned.
    const std::string jobKey = entry.jobId;
    return Card(
        {.key = ValueKey("cover-job-" + jobKey),
         .child = Padding(
             {.padding = EdgeInsets::all(12),
              .child = Column(
                  {.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .spacing = 8,
                   .children = {
                       Text(entry.title, {.style = theme.textTheme.titleSmall}),
                       Text(entry.clientName + " \u00b7 " + dateTimeFormat("yMMMd", at) + " " +
                                dateTimeFormat("jm", at),
                            {.style = TextStyle{.color = wx.secondaryText()}}),
                       DropdownButton<std::int64_t>({
                           .key = ValueKey("cover-move-" + jobKey),
                           .value = pick == picks_.end() ? std::nullopt
                                                         : std::optional(pick->second),
                           .items = std::move(items),
                           .onChanged =
                               [this, jobKey](std::optional<std::int64_t> id) {
                                 // Choosing a technician stores the pick without sending anything;
                                 // an empty choice removes the key, so a missing key means "nobody
                                 // picked" throughout the class.
                                 setState([&] {
                                   if (id)
                                     picks_[jobKey] = *id;
                                   else
                                     picks_.erase(jobKey);
                                 });
                               },
                           .decoration = {.labelText = "Move to"},
                           .isExpanded = true,
                       }),
                       Row({.mainAxisAlignment = MainAxisAlignment::end,
                            .spacing = 8,
                            .children = {
                                OutlinedButton({.key = ValueKey("cover-text-" + jobKey),
                                                .onPressed = [this, entry] { _textDelay(entry); },
                                                .child = Text("Text delay")}),
                                FilledButton(
                                    {.key = ValueKey("cover-assign-" + jobKey),
                                     .onPressed = others.empty()
                                                      ? std::function<void()>()
                                                      : std::function<void()>(
                                                            [this, entry] { _reassign(entry); }),
                                     .child = Text("Assign")}),
                            }}),
                   }})})});
  }

  void _snack(std::string text) {
    base::unawaited(
        ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(std::move(text))})));
  }

  // Fetches the roster, settles which technician is absent, then fetches that person's jobs.
  // Results gather in locals and reach the fields in one setState, so no build sees a roster
  // without its jobs.
  Task<> _load() {
    loading_ = true;
    error_.reset();
    try {
      // Through the service's own context, so a sheet given another service reads its roster.
      auto& scheduling = service().scheduling();
      auto technicians =
          co_await SchedulingService::activeTechniciansOf(co_await scheduling.syncContext());
      // An id given by the caller wins; the search by user runs only without one.
      std::optional<std::int64_t> absent = in().technicianId;
      if (!absent)
        for (const auto& tech : technicians)
          if (tech.userId() == std::optional<std::string>(in().request.userId)) {
            // A row without an id cannot be matched to the board.
            absent = tech.id();
            break;
          }
      // Stays empty when no technician matches the request, and the body then reads as having no
      // jobs. The board is not asked in that case.
      std::vector<DispatchBoardEntry> jobs;
      if (absent)
        jobs = co_await service().jobsForTechnician(in().request.startsOn, in().request.endsOn,
                                                    *absent);
      // The user may have closed the sheet during the awaits, and setState needs a live state.
      if (!mounted()) co_return;
      setState([&] {
        technicians_ = std::move(technicians);
        jobs_ = std::move(jobs);
        loading_ = false;
      });
    } catch (...) {
      // The error becomes text here and replaces the list, with loading_ cleared so that the
      // spinner goes away.
      const std::string text = base::describeError(std::current_exception());
      if (!mounted()) co_return;
      setState([&] {
        loading_ = false;
        error_ = text;
      });
    }
  }

  // Takes the entry by value: the coroutine still needs the job id after the await, when the card
  // that started it may be gone.
  Task<> _reassign(DispatchBoardEntry entry) {
    const auto pick = picks_.find(entry.jobId);
    if (pick == picks_.end()) {
      _snack("Pick a technician first.");
      co_return;
    }
    // Read out of the map before the await, since the dropdown can change or erase the pick while
    // the service is working.
    const std::int64_t technicianId = pick->second;
    try {
      co_await service().reassign(entry, technicianId);
    } catch (...) {
      // On failure both the job and its pick stay, so the user can press Assign again without
      // choosing anew.
      if (mounted()) _snack(base::describeError(std::current_exception()));
      co_return;
    }
    if (!mounted()) co_return;
    // The job leaves the list without a reload, and its pick goes with it so that picks_ holds no
    // entry for a job no longer shown.
    setState([&] {
      std::erase_if(jobs_, [&](const DispatchBoardEntry& e) { return e.jobId == entry.jobId; });
      picks_.erase(entry.jobId);
    });
    _snack("Moved to another technician.");
  }

  // Looks up the phone, drafts the notice and opens the composer. The job stays in the list,
  // because a text does not move the work and it may still be reassigned.
  Task<> _textDelay(DispatchBoardEntry entry) {
    const std::optional<std::string> phone = co_await service().phoneForJob(entry);
    if (!mounted()) co_return;
    const std::string message = delayNoticeDraft(entry.clientName, entry.title,
                                                 in().request.leaveType, in().technicianName,
                                                 entry.scheduledAt.toLocal());
    // The drafted notice is both the starting message and the first of three suggestions, so it
    // can be chosen again after trying another.
    co_await SmsComposerLauncher::composeAndOpen(
        *this, entry.clientName, phone, message,
        std::vector<std::string>{message,
                                 "Running behind today \u2014 we will call with a new time.",
                                 "We need to move your appointment. Sorry for the short notice."});
  }

  // Starts true so that a build before the load finishes shows the spinner and not the empty note.
  bool loading_ = true;
  std::optional<std::string> error_;
  std::vector<DispatchBoardEntry> jobs_;
  std::vector<TechniciansRow> technicians_;
  // Job id to chosen technician id, kept apart from the jobs because a pick is a local choice
  // until Assign succeeds.
  std::map<std::string, std::int64_t> picks_;
};

std::shared_ptr<StateBase> SickCoverageSheet::createState() const {
  return std::make_shared<SickCoverageSheetState>();
}

}  // namespace

base::Future<bool> showSickCoverageSheet(BuildContext& context, PtoRequest request,
                                         std::string technicianName,
                                         std::optional<std::int64_t> technicianId,
                                         SickCoverageService* service) {
  // Shared ownership lets the builder run again and keeps the request alive for as long as a
  // widget refers to it.
  auto inputs = std::make_shared<const SheetInputs>(
      SheetInputs{std::move(request), std::move(technicianName), technicianId, service});
  auto result = co_await showModalBottomSheet<bool>(
      context, {.builder = [inputs](BuildContext&) { return make<SickCoverageSheet>(inputs); },
                .isScrollControlled = true});
  // Done pops true; a dismissed sheet brings no value, which counts as false.
  co_return result.value_or(false);
}

}  // namespace app
