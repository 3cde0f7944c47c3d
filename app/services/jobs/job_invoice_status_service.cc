#include "app/services/jobs/job_invoice_status_service.h"

#include <stdexcept>

#include "app/services/jobs/job_id_resolver.h"
#include "app/services/sync/job_auto_sync_service.h"

namespace app {

JobInvoiceStatusService& JobInvoiceStatusService::instance() {
  static JobInvoiceStatusService service(&JobIdResolver::appContext, [](bool force, bool pushOnly) {
    JobAutoSyncService::instance().requestSync(force, pushOnly);
  });
  return service;
}

JobInvoiceStatusService::JobInvoiceStatusService(ContextSource context, SyncRequest requestSync)
    : context_(std::move(context)), requestSync_(std::move(requestSync)) {}

base::Future<void> JobInvoiceStatusService::setInvoiced(bool, std::string) {
  throw std::logic_error("not built yet");
  co_return;
}
base::Future<void> JobInvoiceStatusService::markInvoicedForSupabaseJobId(std::int64_t) {
  co_return;
}
base::Future<void> JobInvoiceStatusService::_pushInvoicedToCloud(bool, std::string) { co_return; }

}  // namespace app
