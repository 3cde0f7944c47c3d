/*
 * Creates change orders, moves them through their statuses and bills an approved one. Each status
 * method writes its new status through setStatus without reading the row first, so a wrong step is
 * left for the backend to refuse. create and addToInvoice read first, but another device can write
 * between that read and their own write. Both therefore also handle the backend's error: create
 * tries the next number, addToInvoice turns a known refusal into its text.
 */
#include "app/services/change_orders/change_order_service.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/models/document_line_input.h"
#include "app/services/identity/auth_service.h"
#include "app/services/invoices/invoice_service.h"
#include "base/time.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

constexpr const char* kNotFound = "Change order not found.";
constexpr const char* kNotApproved = "Change order must be approved first.";
constexpr const char* kNoCost = "No cost impact to invoice.";

std::string nowUtc() {
  return base::DateTime::nowUtc().toIso8601String();
}

// JSON null when nobody is signed in, so the column is written as null instead of being left out.
base::Json signedInUser() {
  const auto& user = AuthService::instance().currentUser();
  return user ? base::Json(user->id) : base::Json();
}

// The id is captured by value, since the filter can run after this function has returned.
QueryFilter byId(std::int64_t id) {
  return [id](supabase::PostgrestQuery q) {
    q.eq("id", id);
    return q;
  };
}

base::Future<void> setStatus(std::int64_t id, base::Json values) {
  co_await ChangeOrdersTable().update(std::move(values), byId(id));
}

}  // namespace

ChangeOrderService& ChangeOrderService::instance() {
  static ChangeOrderService service;
  return service;
}

std::string ChangeOrderService::changeNumber(std::int64_t jobId, std::int64_t sequence) {
  std::string seq = std::to_string(sequence);
  // 7 becomes 007, while 1000 keeps its four digits. The size check is needed because 3 -
  // seq.size() is unsigned and would wrap to a huge count for longer numbers.
  if (seq.size() < 3) seq.insert(0, 3 - seq.size(), '0');
  return "CO-" + std::to_string(jobId) + "-" + seq;
}

base::Future<std::vector<ChangeOrdersRow>> ChangeOrderService::listForJob(std::int64_t jobId) {
  co_return co_await ChangeOrdersTable().queryRows([jobId](supabase::PostgrestQuery q) {
    q.eq("job_id", jobId).order("created_at", /*ascending=*/false);
    return q;
  });
}

base::Future<ChangeOrdersRow> ChangeOrderService::create(std::optional<double> costImpact,
                                                         std::string description,
                                                         std::int64_t jobId,
                                                         std::optional<std::string> notes) {
  // User and organization are copied before the first co_await, so a sign-out or a switch during
  // the query cannot change whom this change order is recorded for.
  const base::Json userId = signedInUser();
  const auto& context = AuthService::instance().organizationContext();
  const base::Json organizationId = context ? base::Json(context->organizationId) : base::Json();

  auto existing = co_await ChangeOrdersTable().queryRows([jobId](supabase::PostgrestQuery q) {
    q.eq("job_id", jobId);
    return q;
  });
  // This is a count, not the highest number in use: with one row numbered 002 it gives 2 again,
  // and the loop below moves on to 003.
  std::int64_t sequence = static_cast<std::int64_t>(existing.size()) + 1;
  // Leaves by co_return or throw alone. The values are built anew in each round because the insert
  // takes them by move and the number has changed.
  for (int attempt = 0;; ++attempt, ++sequence) {
    base::Json values{{"job_id", jobId},
                      {"organization_id", organizationId},
                      {"change_number", changeNumber(jobId, sequence)},
                      {"description", description},
                      {"cost_impact", costImpact ? base::Json(*costImpact) : base::Json()},
                      {"notes", notes ? base::Json(*notes) : base::Json()},
                      {"status", "draft"},
                      {"user_id", userId},
                      {"requested_by", userId}};
    try {
      co_return co_await ChangeOrdersTable().insert(std::move(values));
    } catch (const supabase::PostgrestException& e) {
      // Someone else took this number since the count: take the next one.
      const bool taken =
          e.code() == "23505" && (e.message().find("change_number") != std::string::npos ||
                                  e.details().find("change_number") != std::string::npos);
      // 23505 is PostgreSQL's code for any unique violation, hence the search for change_number as
      // well: another number would not cure a clash on some other column. With 20 attempts and 9
      // existing rows, 010 to 029 are tried before the last error goes to the caller.
      if (!taken || attempt + 1 >= kNumberAttempts) throw;
    }
  }
}

base::Future<void> ChangeOrderService::submitForApproval(std::int64_t changeOrderId) {
  return setStatus(changeOrderId, {{"status", "pending_approval"}, {"updated_at", nowUtc()}});
}

base::Future<void> ChangeOrderService::approve(std::int64_t changeOrderId) {
  // Taken once, so approved_at and updated_at are equal.
  const std::string now = nowUtc();
  return setStatus(changeOrderId, {{"status", "approved"},
                                   {"approved_by", signedInUser()},
                                   {"approved_at", now},
                                   {"updated_at", now}});
}

base::Future<void> ChangeOrderService::decline(std::int64_t changeOrderId) {
  // The notes entered at creation stay.
  return setStatus(changeOrderId, {{"status", "declined"}, {"updated_at", nowUtc()}});
}

base::Future<std::optional<std::string>> ChangeOrderService::addToInvoice(
    std::int64_t changeOrderId, std::int64_t clientId) {
  auto found = co_await ChangeOrdersTable().querySingleRow(byId(changeOrderId));
  if (found.empty()) co_return std::string(kNotFound);
  const ChangeOrdersRow& row = found.front();
  // Tested before the cost, so an unapproved order without a price is reported as unapproved. An
  // order already invoiced also ends here.
  if (row.status().value_or("") != "approved") co_return std::string(kNotApproved);
  const double cost = row.costImpact().value_or(0);
  // A missing cost counts as 0. Written as a negated comparison so that NaN is refused along with
  // zero and negative amounts.
  if (!(cost > 0)) co_return std::string(kNoCost);

  const std::string description = row.description().value_or("");
  DocumentLineInput line{.description = row.changeNumber() + ": " + description,
                         .quantity = Money::fromInt(1),
                         .unitPrice = Money::fromDouble(cost)};
  CreateInvoiceOptions options;
  options.jobId = row.jobId();
  options.notes = "Change Order " + row.changeNumber() + ": " + description;
  // Ties the invoice to this change order, so the backend can check the order again and mark it
  // invoiced together with creating the invoice.
  options.changeOrderId = changeOrderId;
  try {
    co_await InvoiceService::instance().createInvoice(clientId, {line}, cost, std::move(options));
  } catch (const supabase::PostgrestException& e) {
    // The backend checks again under the row's lock: another device may have billed it meanwhile.
    for (const char* refusal : {kNotFound, kNotApproved, kNoCost})
      if (e.message() == refusal) co_return std::string(refusal);
    // Other backend errors are not refusals and must not look like one.
    throw;
  }
  co_return std::nullopt;
}

}  // namespace app
