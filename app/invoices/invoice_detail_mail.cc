/*
 * Connects the screen's mail actions to the singletons and free functions that carry them out. The
 * lambdas look their service up when called, so wiring itself touches none of them.
 */
#include <utility>

#include "app/invoices/invoice_detail_services.h"
#include "app/services/invoice_mail/invoice_email.h"
#include "app/services/invoice_mail/invoice_reminder_service.h"
#include "app/services/plan/plan_document_send_service.h"
#include "app/services/plan/plan_queue_snack_bar.h"

namespace app {

namespace {

// Awaits the reminder and drops its result, which fits the coroutine to the member's Future<void>;
// a failure still reaches the awaiting caller.
base::Future<void> scheduleWithDefaults(std::int64_t invoiceId, base::DateTime when) {
  (void)co_await InvoiceReminderService::instance().scheduleReminder(invoiceId, when);
}

}  // namespace

void wireInvoiceMail(InvoiceDetailServices& s) {
  s.queueInvoiceSend = [](std::int64_t id) {
    return PlanDocumentSendService::instance().queueInvoiceSend(id);
  };
  s.showQueueResult = [](ui::BuildContext& context, const PlanQueueResult& result) {
    showPlanQueueSnackBar(context, result);
  };
  s.previewPdf = previewInvoicePdf;
  s.downloadPdf = downloadInvoicePdf;
  // Marking sent keeps "partial" and "overdue", as a sent e-mail does.
  s.markSent = markInvoiceSent;
  s.scheduleReminder = scheduleWithDefaults;
}

}  // namespace app
