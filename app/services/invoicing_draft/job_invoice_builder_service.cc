#include "app/services/invoicing_draft/job_invoice_builder_service.h"

namespace app {

JobInvoiceBuilderService::JobInvoiceBuilderService(Sources sources) : sources_(std::move(sources)) {}

JobInvoiceBuilderService& JobInvoiceBuilderService::instance() {
  static JobInvoiceBuilderService service(Sources{});
  return service;
}

base::Future<JobInvoiceDraft> JobInvoiceBuilderService::buildDraft(
    JobLaborBillingMode, std::string, JobMaterialsInvoiceMode, std::optional<std::int64_t>) {
  co_return JobInvoiceDraft{};
}

}  // namespace app
