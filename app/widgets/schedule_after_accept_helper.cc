/*
 * Runs the offer to schedule a job that an accepted estimate has just become. The coroutine goes
 * through its steps in order: question, pull, roster, sheet. The asking screen can close during
 * any of these waits, so its state is captured once at the start and asked for again after each
 * wait; a screen that is gone ends the offer without a message. The pull and the roster each have
 * their own failure rule, so being offline does not stop the sheet.
 */
#include "app/widgets/schedule_after_accept_helper.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/custom_code/actions/job_sync_actions.h"
#include "app/scheduling/schedule_job_sheet.h"
#include "app/services/scheduling/scheduling_service.h"
#include "app/services/sync/sync_context.h"
#include "base/debug_log.h"
#include "base/time.h"
#include "engine/core/asking_state.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/text.h"
#include "platform/http/http_client.h"

namespace app {

using namespace ui;

namespace {

// Yields true for Schedule, false for Later and no value when the dialog is dismissed. Each button
// sits in a Builder so that its pop starts from a context inside the dialog.
base::Future<std::optional<bool>> ask(BuildContext& context, const std::string& title) {
  return showDialog<bool>(
      context, {.builder = [title](BuildContext&) {
        return AlertDialog({
            .title = Text("Quote accepted"),
            .content = Text("Job \u201c" + title + "\u201d was created. Schedule it now?"),
            .actions = {Builder({.builder =
                                     [](BuildContext& c) {
                                       BuildContext* ctx = &c;
                                       return TextButton({.onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                                          .child = Text("Later")});
                                     }}),
                        Builder({.builder =
                                     [](BuildContext& c) {
                                       BuildContext* ctx = &c;
                                       return TextButton({.onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                                          .child = Text("Schedule")});
                                     }})},
        });
      }});
}

// hooks is only a reference here; it stays valid because the caller's coroutine frame owns it and
// awaits this call at once.
base::Future<void> pullQuietly(const SchedulePromptHooks& hooks) {
  try {
    if (hooks.pullJobs)
      co_await hooks.pullJobs();
    else
      co_await pullJobsFromSupabase(co_await SyncContext::current());
  } catch (...) {
    // Offline the sheet still opens; the next sync brings the job.
    base::debugConsole("promptScheduleAcceptedJob: pull skipped: " +
                       base::describeError(std::current_exception()));
  }
}

// Only an HttpError becomes an empty roster; other exceptions pass through to the caller of the
// prompt.
base::Future<std::vector<TechniciansRow>> technicians(const SchedulePromptHooks& hooks) {
  try {
    if (hooks.activeTechnicians) co_return co_await hooks.activeTechnicians();
    co_return co_await SchedulingService::instance().getActiveTechnicians();
  } catch (const http::HttpError& e) {
    // No answer from the backend: the date can still be set on the device.
    base::debugConsole(std::string("promptScheduleAcceptedJob: no technicians: ") + e.what());
    co_return std::vector<TechniciansRow>{};
  }
}

// Today at the next whole hour, local time; from 23:00 on, midnight of the next day.
base::DateTime nextWholeHour() {
  const base::DateTime now = base::DateTime::now().toLocal();
  // The hour may come out as 24, which rolls over: 23:40 on Dec 31 gives 00:00 on Jan 1. An exact
  // 14:00 moves on to 15:00.
  return base::DateTime::local(now.year(), now.month(), now.day(), now.hour() + 1);
}

}  // namespace

base::Future<void> promptScheduleAcceptedJob(BuildContext& context,
                                             EstimateJobConversion conversion,
                                             SchedulePromptHooks hooks) {
  // Taken before the first wait, because context may no longer exist once the dialog has been
  // answered.
  const auto asking = askingState(context);
  const std::optional<bool> answer = co_await ask(context, conversion.jobTitle);
  // No value and false both differ from true, so a dismissal ends the offer just as Later does.
  if (answer != true || !shownState(asking)) co_return;

  co_await pullQuietly(hooks);
  if (!shownState(asking)) co_return;

  std::vector<TechniciansRow> roster = co_await technicians(hooks);
  // Unlike the earlier checks this one keeps the state, since its context opens the sheet below.
  auto state = shownState(asking);
  if (!state) co_return;

  DispatchBoardEntry entry{.jobId = conversion.jobId,
                           .supabaseJobId = conversion.jobRowId,
                           .title = conversion.jobTitle,
                           .clientName = "Client",
                           .scheduledAt = nextWholeHour(),
                           .estimatedHours = std::nullopt,
                           .planningStatus = "",
                           .status = "accepted"};
  auto sheet = showScheduleJobSheet(state->context(), std::move(entry), std::move(roster), {},
                                    hooks.scheduling);
  state.reset();  // the sheet may outlive the asking screen
  (void)co_await sheet;
}

}  // namespace app
