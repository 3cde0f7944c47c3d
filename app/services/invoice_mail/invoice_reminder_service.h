// Payment reminders of invoices, kept in the backend table invoice_reminders. Three are planned
// when an invoice first goes out, one can be added by hand, and the reminder run sends the due
// ones by e-mail and/or text as the client prefers. The run claims each reminder with one
// conditional update before sending, so two windows or devices never send the same one; a send
// that fails gives the claim back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/invoice_reminders.h"
#include "app/backend/supabase/database/tables/invoices.h"
#include "app/utils/money.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

class InvoiceReminderService {
 public:
  static InvoiceReminderService& instance();

  static constexpr const char* kDefaultMessage =
      "Friendly reminder: your invoice is due. Please submit payment at your earliest "
      "convenience.";
  static std::string overdueMessage(const std::string& invoiceNumber);

  // Plans "before_due", "on_due" and "overdue" once per invoice, when automatic reminders are on.
  base::Future<void> autoScheduleForInvoice(InvoicesRow invoice);
  // The inserted row. A type the backend rejects fails with std::logic_error naming the
  // migration to run; other backend errors pass through.
  base::Future<InvoiceRemindersRow> scheduleReminder(
      std::int64_t invoiceId, base::DateTime reminderDate, std::string reminderType = "payment_due",
      std::optional<std::string> messageText = std::nullopt);
  // Latest reminder_date first.
  base::Future<std::vector<InvoiceRemindersRow>> getRemindersForInvoice(std::int64_t invoiceId);
  base::Future<void> markReminderSent(std::int64_t reminderId, std::string channel);
  // Sends the current organization's due reminders; gives how many went out. Backend failures end
  // the run and reach the caller; reminders handled before keep their new status.
  base::Future<int> processDueReminders();

  static std::string _normalizeReminderType(const std::string& type);

 private:
  InvoiceReminderService() = default;
  struct Run;  // what one run reads once: the organization's text and card-payment settings
  // What sending the reminder needs ({invoice, client, balance}) when this run now holds it.
  base::Future<std::optional<base::Json>> claim(std::int64_t reminderId);
  base::Future<void> release(std::int64_t reminderId);
  base::Future<std::optional<std::string>> handle(InvoiceRemindersRow reminder, base::Json facts,
                                                  std::shared_ptr<Run> run);
};

// One pass of the reminder run; the number of reminders that went out.
base::Future<int> processInvoiceReminders();

}  // namespace app
