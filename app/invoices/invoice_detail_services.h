// What the invoice detail screen reads and does, in one place: the app's own services by default;
// a test may replace a member (a read that fails, a write that is refused, a queue that waits).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/invoice_items.h"
#include "app/backend/supabase/database/tables/invoices.h"
#include "app/backend/supabase/database/tables/payments.h"
#include "app/services/payments/financing_service.h"
#include "app/services/payments/stripe_connect_service.h"
#include "app/services/plan/plan_confirmation_service.h"
#include "app/utils/money.h"
#include "base/future.h"
#include "base/time.h"
#include "engine/core/element.h"
#include "engine/widgets/pickers.h"

namespace app {

struct InvoiceDetailServices {
  // The reads of one load, in the order they are made; the paid figure and the balance are
  // summed from the invoice and its payments.
  std::function<base::Future<std::optional<InvoicesRow>>(std::int64_t)> getInvoice;
  std::function<base::Future<std::vector<InvoiceItemsRow>>(std::int64_t)> getItems;
  std::function<base::Future<std::vector<PaymentsRow>>(std::int64_t)> getPayments;
  std::function<base::Future<StripeConnectStatus>()> paymentAccount;
  std::function<base::Future<std::vector<FinancingProvider>>()> financingProviders;

  // Whether the user may change invoices (edit, payments, write-offs, sending, reminders).
  std::function<bool()> canEditInvoices;

  std::function<base::Future<void>(std::int64_t invoiceId, std::string method,
                                   std::optional<std::string> notes, base::DateTime received,
                                   double amount)>
      recordPayment;
  std::function<base::Future<void>(std::int64_t invoiceId, std::string reason, double amount)>
      writeOff;

  // The e-mail through the plan queue, and how its outcome is told.
  std::function<base::Future<PlanQueueResult>(std::int64_t)> queueInvoiceSend;
  std::function<void(ui::BuildContext&, const PlanQueueResult&)> showQueueResult;
  // None when done, else the message to show.
  std::function<base::Future<std::optional<std::string>>(std::int64_t)> previewPdf;
  std::function<base::Future<std::optional<std::string>>(std::int64_t)> downloadPdf;
  std::function<base::Future<void>(std::int64_t)> markSent;
  std::function<base::Future<void>(std::int64_t, base::DateTime)> scheduleReminder;

  // Online collection: a message for the user on failure, none when the checkout opened.
  std::function<base::Future<std::optional<std::string>>(std::int64_t)> payInvoice;
  // The client's portal address (made or refreshed), where the client pays.
  std::function<base::Future<std::string>(std::int64_t clientId)> portalPayUrl;
  std::function<base::Future<std::optional<std::string>>(std::int64_t)> ensureInvoicePayUrl;
  std::function<base::Future<std::optional<std::string>>(std::int64_t, FinancingProvider, Money)>
      createFinancingSession;
  std::function<base::Future<bool>(std::string)> launchFinancingCheckout;

  std::function<base::Future<std::optional<base::DateTime>>(ui::BuildContext&,
                                                            ui::DatePickerOptions)>
      pickDate;

  // The app's own.
  static InvoiceDetailServices app();
  // What the screen uses: the app's own unless a test set others.
  static InvoiceDetailServices current();
  static void setForTesting(std::optional<InvoiceDetailServices> services);
};

// Sets the e-mail, PDF, sent-mark and reminder members to the app's invoice mail and plan queue.
void wireInvoiceMail(InvoiceDetailServices& services);

}  // namespace app
