/*
 * Runs four kinds of due work one after another and adds up their counts. Callers who ask while a
 * pass is running get its future, and so the same total; a new pass starts once the last one is
 * complete. The steps come from a table that can be changed, and a connectivity hook can start a
 * pass without awaiting it.
 */
#include "app/services/due_work/due_work_pass.h"

#include <memory>
#include <optional>
#include <utility>

#include "app/custom_code/actions/init_connectivity_listener.h"
#include "app/services/agreements/service_agreement_service.h"
#include "app/services/invoice_mail/invoice_reminder_service.h"
#include "app/services/recurring/recurrence_service.h"
#include "app/services/sync/job_reminder_service.h"

namespace app {
namespace {

std::optional<base::Future<std::int64_t>>& running() {
  static auto* run = new std::optional<base::Future<std::int64_t>>();
  return *run;
}

base::Future<std::int64_t> widen(base::Future<int> count) {
  co_return co_await std::move(count);
}

// Takes the steps by value, so the pointers in the loop stay valid across each co_await even if
// the shared table changes meanwhile. An empty step adds nothing, and one that throws ends the
// pass before the later steps.
base::Future<std::int64_t> runSteps(DueWorkSteps steps) {
  std::int64_t total = 0;
  for (const auto* step : {&steps.invoiceReminders, &steps.jobReminders, &steps.serviceAgreements,
                           &steps.recurringVisits}) {
    if (*step) total += co_await (*step)();
  }
  co_return total;
}

}  // namespace

DueWorkSteps defaultDueWorkSteps() {
  return {
      .invoiceReminders = [] { return widen(processInvoiceReminders()); },
      .jobReminders = [] { return widen(JobReminderService::processDueReminders()); },
      .serviceAgreements =
          [] { return ServiceAgreementService::instance().processDueAgreements(); },
      .recurringVisits = [] { return RecurrenceService::instance().generateDueVisits(); },
  };
}

DueWorkSteps& dueWorkSteps() {
  static auto* steps = new DueWorkSteps(defaultDueWorkSteps());
  return *steps;
}

base::Future<std::int64_t> processAllReminders() {
  auto& run = running();
  if (run && !run->isReady()) return *run;
  base::Future<std::int64_t> pass = runSteps(dueWorkSteps());
  run = pass;
  return pass;
}

std::function<void()> installDueWorkOnConnectivity() {
  static int owners = 0;
  static int current = 0;
  const int id = ++owners;
  current = id;
  connectivityOnlineWork().processAllReminders = [] { base::unawaited(processAllReminders()); };
  return [id] {
    // After installs 1 and 2, the remover of 1 finds 2 current and leaves the newer hook alone.
    // Ids start at 1, so 0 means none and a repeated removal does nothing.
    if (current != id) return;
    current = 0;
    connectivityOnlineWork().processAllReminders = nullptr;
  };
}

}  // namespace app
