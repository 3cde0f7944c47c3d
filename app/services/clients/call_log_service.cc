/*
 * Records phone calls as backend rows and turns unbilled ones into a draft invoice. Queries are
 * limited to the current organization, taken from AuthService when a method starts, and without
 * one nothing is read or written. Logging stores the rate in the row, and billing uses that stored
 * rate, not the organization's default of the day. Billing reads the chosen rows, builds lines
 * from them and hands the lines and call ids to InvoiceService, so that the invoice and the
 * marking of the calls stay one step.
 */
#include "app/services/clients/call_log_service.h"

#include <cmath>
#include <exception>
#include <utility>

#include "app/backend/supabase/database/tables/organizations.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/foundation/analytics_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/invoices/invoice_service.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

constexpr const char* kTable = "call_logs";

// An empty id counts as no organization. The id is copied, so callers can keep it across a
// suspension even if the context changes meanwhile.
std::optional<std::string> organizationId() {
  const auto& context = AuthService::instance().organizationContext();
  if (!context || context->organizationId.empty()) return std::nullopt;
  return context->organizationId;
}

base::Json orNull(const std::optional<std::int64_t>& v) {
  return v ? base::Json(*v) : base::Json();
}

// A missing column, a null or a non-number gives 0, so a row without a rate is worth 0 instead of
// throwing.
double number(const base::Json& row, const char* column) {
  auto it = row.find(column);
  return it != row.end() && it->is_number() ? it->get<double>() : 0.0;
}

std::string text(const base::Json& row, const char* column) {
  auto it = row.find(column);
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An older backend without the foreign key to clients cannot embed them.
bool missingClientRelation(const std::exception& e) {
  std::string what = e.what();
  // The backend's code, message, details and hint are searched too, so a mark counts wherever the
  // answer carries it.
  if (const auto* p = dynamic_cast<const supabase::PostgrestException*>(&e))
    what += " " + p->code() + " " + p->message() + " " + p->details() + " " + p->hint();
  for (const char* mark : {"PGRST200", "relationship", "clients"})
    if (what.find(mark) != std::string::npos) return true;
  return false;
}

// Takes references, so the caller's strings must live until the future is done; awaiting it in the
// same expression keeps a temporary alive.
base::Future<base::Json> selectLogs(const std::string& organization, const std::string& columns) {
  auto query = SupaLoom::client()->from(kTable);
  // The id breaks ties, so that pages neither overlap nor skip a row.
  query.select(columns)
      .eq("organization_id", organization)
      .order("started_at", false)
      .order("id", false);
  co_return (co_await query.listAll()).toJson();
}

}  // namespace

CallLogService& CallLogService::instance() {
  // Never deleted, so no destructor runs at exit while a coroutine may still be using the service.
  static auto* service = new CallLogService();
  return *service;
}

base::DateTime CallLogService::endedAt(base::DateTime startedAt, double durationMinutes) {
  // std::round takes halves away from zero.
  const auto minutes = static_cast<std::int64_t>(std::round(durationMinutes));
  return startedAt.add(std::chrono::minutes(minutes));
}

base::Future<std::optional<std::int64_t>> CallLogService::logCall(
    bool billable, std::optional<std::int64_t> clientId, std::optional<std::string> notes,
    std::string phoneNumber, double durationMinutes, LogCallOptions options) {
  const auto organization = organizationId();
  if (!organization) co_return std::nullopt;
  // Tests for presence, not for a value above 0: a given rate of 0 is stored as 0 and skips the
  // lookup.
  const double rate = options.hourlyRate ? *options.hourlyRate : co_await getDefaultHourlyRate();
  // Read once, so the start and the end are reckoned from the same moment.
  const base::DateTime started = options.startedAt ? *options.startedAt : base::DateTime::now();
  std::optional<std::string> userId;
  if (const auto& user = AuthService::instance().currentUser()) userId = user->id;

  auto query = SupaLoom::client()->from(kTable);
  query
      .insert({{"organization_id", *organization},
               {"user_id", userId ? base::Json(*userId) : base::Json()},
               {"client_id", orNull(clientId)},
               {"client_contact_id", nullptr},
               {"job_id", orNull(options.jobId)},
               {"phone_number", phoneNumber},
               {"direction", options.direction},
               {"started_at", started.toUtc().toIso8601String()},
               {"ended_at", endedAt(started, durationMinutes).toUtc().toIso8601String()},
               {"duration_minutes", durationMinutes},
               {"billable", billable},
               {"hourly_rate", rate},
               {"notes", notes ? base::Json(*notes) : base::Json()}})
      .select("*");
  const base::Json row = co_await query.single();
  // Reached only once the insert has returned its row, so a failed insert is not tracked.
  co_await AnalyticsService::instance().track(
      "call_logged", {{"billable", billable}, {"minutes", durationMinutes}});
  co_return row.at("id").get<std::int64_t>();
}

base::Future<double> CallLogService::getDefaultHourlyRate() {
  const auto organization = organizationId();
  if (!organization) co_return 0.0;
  // The lambda refers to organization, which stays alive in the coroutine's frame during the wait.
  auto rows = co_await OrganizationsTable().queryRows(
      [&](supabase::PostgrestQuery q) { return q.eq("id", *organization); }, 1);
  if (rows.empty()) co_return 0.0;
  co_return rows.front().defaultPhoneRate().value_or(0.0);
}

base::Future<std::vector<base::Json>> CallLogService::listLogs() {
  const auto organization = organizationId();
  if (!organization) co_return std::vector<base::Json>{};
  base::Json rows;
  // co_await is not allowed inside a catch handler, so the handler only sets this flag and the
  // second query runs after it.
  bool withoutNames = false;
  try {
    rows = co_await selectLogs(*organization, "*, clients(company_name, first_name, last_name)");
  } catch (const std::exception& e) {
    if (!missingClientRelation(e)) throw;
    withoutNames = true;
  }
  if (withoutNames) rows = co_await selectLogs(*organization, "*");
  std::vector<base::Json> out;
  out.reserve(rows.size());
  for (auto& row : rows) out.push_back(std::move(row));
  co_return out;
}

double CallLogService::callAmount(const base::Json& row) {
  // For 45 minutes at 80 an hour: 45 / 60 × 80 = 60.
  return number(row, "duration_minutes") / 60 * number(row, "hourly_rate");
}

std::vector<DocumentLineInput> CallLogService::invoiceLines(const std::vector<base::Json>& rows) {
  std::vector<DocumentLineInput> lines;
  lines.reserve(rows.size());
  for (const auto& row : rows) {
    DocumentLineInput line;
    line.description =
        "Phone consultation (" + text(row, "phone_number") + ", " + text(row, "started_at") + ")";
    line.quantity = Money::fromDouble(number(row, "duration_minutes") / 60);
    line.unitPrice = Money::fromDouble(number(row, "hourly_rate"));
    lines.push_back(std::move(line));
  }
  return lines;
}

base::Future<std::optional<std::string>> CallLogService::addToInvoice(
    std::vector<std::int64_t> callLogIds, std::int64_t clientId) {
  if (callLogIds.empty()) co_return std::string("Select at least one call.");
  const auto organization = organizationId();
  if (!organization) co_return std::string("Not signed in.");

  std::vector<base::Json> ids(callLogIds.begin(), callLogIds.end());
  auto query = SupaLoom::client()->from(kTable);
  // Ids that are unknown, already billed or another organization's drop out here without an error,
  // and a repeated id yields its row once. Only when no row is left is the request refused.
  query.select("*").eq("organization_id", *organization).eq("billed", false).in("id", ids);
  const base::Json found = co_await query.list();
  if (found.empty()) co_return std::string("Calls not found.");
  std::vector<base::Json> rows(found.begin(), found.end());

  const auto lines = invoiceLines(rows);
  double subtotal = 0;
  // Summed from the lines' own amounts and not with callAmount, so the subtotal agrees with the
  // lines sent beside it.
  for (const auto& line : lines) subtotal += line.amount().toDouble();
  // Only the calls read here are marked, on the backend, together with the invoice.
  CreateInvoiceOptions options;
  for (const auto& row : rows) options.callLogIds.push_back(row.at("id").get<std::int64_t>());
  // If this throws, the exception reaches the caller and no billing is tracked.
  const auto invoice =
      co_await InvoiceService::instance().createInvoice(clientId, lines, subtotal, options);
  co_await AnalyticsService::instance().track(
      "call_time_billed",
      {{"invoice_id", invoice.id()}, {"call_count", static_cast<std::int64_t>(rows.size())}});
  co_return std::nullopt;
}

}  // namespace app
