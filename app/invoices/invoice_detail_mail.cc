#include <stdexcept>

#include "app/invoices/invoice_detail_services.h"

namespace app {

// Until the invoice e-mail and reminders are built, their actions say so.
void wireInvoiceMail(InvoiceDetailServices& s) {
  const auto unavailable = [] {
    return std::make_exception_ptr(std::logic_error("Invoice e-mail is not available yet."));
  };
  s.queueInvoiceSend = [unavailable](std::int64_t) {
    return base::Future<PlanQueueResult>::failed(unavailable());
  };
  s.showQueueResult = [](ui::BuildContext&, const PlanQueueResult&) {};
  s.previewPdf = [](std::int64_t) {
    return base::Future<std::optional<std::string>>::ready("Invoice e-mail is not available yet.");
  };
  s.downloadPdf = s.previewPdf;
  s.markSent = [unavailable](std::int64_t) { return base::Future<void>::failed(unavailable()); };
  s.scheduleReminder = [unavailable](std::int64_t, base::DateTime) {
    return base::Future<void>::failed(unavailable());
  };
}

}  // namespace app
