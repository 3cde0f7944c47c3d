/*
 * Runs a launch as one coroutine that passes the permission gate, has the job recording service
 * create the job, pushes the job page and waits for it to close. The asking screen may disappear
 * during an await, so the code keeps a handle taken beforehand and asks it for the shown state
 * afterwards instead of reusing the context. Failures end as a snack bar and a false result.
 */
#include "app/services/recording/lonaro_field_start.h"

#include <exception>
#include <memory>

#include "app/l10n/app_localizations.h"
#include "app/services/identity/role_access_service.h"
#include "app/services/recording/job_recording_service.h"
#include "app/wexloom/nav/serialization_util.h"
#include "app/wexloom/role_gate.h"
#include "engine/core/asking_state.h"
#include "engine/core/element.h"
#include "engine/router/router.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

std::optional<std::string> textParam(const std::string& value) {
  return serializeParam(std::any(value), ParamType::String);
}

void showMessage(ui::BuildContext& context, const std::string& text) {
  base::unawaited(
      ui::ScaffoldMessenger::of(context).showSnackBar(ui::SnackBar({.content = ui::Text(text)})));
}

}  // namespace

base::Future<bool> UnplannedJobLauncher::open(ui::BuildContext& context) {
  // The gate has already told the user about a refusal, so nothing more is shown here.
  if (!RecordEditGate::allow(context, AppArea::navJobs, "jobs")) co_return false;
  // Must be taken before the first await, while the context is certain to be usable.
  const auto asking = ui::askingState(context);
  try {
    const RecordedJob job = co_await JobRecordingService::instance().createUnplannedJob();
    auto state = ui::shownState(asking);
    // If the screen is gone, the job stays created but its page is not opened, and the result is
    // false.
    if (!state) co_return false;
    auto page = ui::Router::of(state->context())
                    .pushNamed("clientOskendelWithMaterials", {},
                               {{"jobID", textParam(job.jobId)},
                                {"jobTitle", textParam(job.title)},
                                {"autoStart", serializeParam(std::any(true), ParamType::Bool)}});
    state.reset();  // the page may outlive the asking screen
    co_await page;
    co_return true;
  } catch (...) {
    // Kept so that it can be thrown again below, where its type picks the text: a
    // RecordingStateError is shown as it stands, anything else goes through the localized message.
    const auto error = std::current_exception();
    auto state = ui::shownState(asking);
    if (!state) co_return false;
    ui::BuildContext& now = state->context();
    try {
      std::rethrow_exception(error);
    } catch (const RecordingStateError& e) {
      showMessage(now, e.what());
    } catch (...) {
      showMessage(now, AppLocalizations::of(now).couldNotStartJob(error));
    }
    co_return false;
  }
}

bool LonaroFieldStart::enabled() {
  return RoleAccessService::instance().canEdit(AppArea::navJobs);
}

base::Future<void> LonaroFieldStart::startTimer(ui::BuildContext& context) {
  // Returns without a message, unlike the launcher's own gate.
  if (!enabled()) co_return;
  co_await UnplannedJobLauncher::open(context);
}

}  // namespace app
