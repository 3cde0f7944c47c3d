#include "app/widgets/post_call_log_sheet.h"

#include "app/widgets/call_resume_observer.h"

namespace app {

base::Future<void> dialClientWithLogging(ui::StateBase&, std::optional<std::int64_t>,
                                         std::optional<std::string>, std::string,
                                         std::optional<std::int64_t>) {
  co_return;
}

base::Future<void> PostCallLogSheet::show(ui::BuildContext&, std::shared_ptr<const PendingCall>) {
  co_return;
}

int PostCallLogSheet::suggestedMinutes(base::Duration) { return 1; }

std::optional<double> PostCallLogSheet::parseDuration(const std::string&) { return std::nullopt; }

void installPostCallLogSheet() {}

}  // namespace app
