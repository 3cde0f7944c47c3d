/*
 * Builds an organization's business report from row sets fetched in one backend call, with the
 * summing done here. loadReportAt finds the organization and the start of the window, which is the
 * current local month and the five before it; buildReport fetches the rows and hands them to one
 * function per figure. Amounts are added up as Money and become doubles only for the result. A
 * required amount or id that is missing or malformed throws and fails the whole report, while a
 * row without an optional link, such as an invoice's client, is left out of the sum that needs it.
 */
#include "app/services/reports/business_report_service.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/money.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "platform/intl/intl.h"
#include "platform/supabase/postgrest.h"

namespace app {

namespace {

using supabase::JsonView;
using supabase::Row;
using supabase::Rows;

// An absent column and a JSON null both give none, so callers have one case to handle and not two.
std::optional<JsonView> present(const Row& row, std::string_view column) {
  auto v = row.find(column);
  if (!v || v->isNull()) return std::nullopt;
  return v;
}

// Being noreturn, it lets callers read the value straight after the check. The exception passes
// through buildReport to loadReportAt, which logs and rethrows it.
[[noreturn]] void missing(const char* what) {
  throw std::runtime_error(std::string(what) + " is missing or not a number");
}

Money requiredMoney(const Row& row, std::string_view column, const char* what) {
  const auto v = present(row, column);
  if (!v || !v->isNumber()) missing(what);
  return Money::fromDouble(v->number());
}

// For ids the report cannot do without. idOf reads the same kind of column but gives none, for
// links that may be absent.
std::int64_t requiredId(const Row& row, std::string_view column, const char* what) {
  const auto v = present(row, column);
  if (!v || !v->isInteger()) missing(what);
  return v->integer();
}

std::optional<std::int64_t> idOf(const Row& row, std::string_view column) {
  const auto v = present(row, column);
  if (!v || !v->isInteger()) return std::nullopt;
  return v->integer();
}

// Takes a JsonView and not a Row, so it also reads records nested in a row, such as a
// technician's.
std::optional<std::string> textOf(const JsonView& object, std::string_view key) {
  const auto v = object.find(key);
  if (!v || !v->isString()) return std::nullopt;
  return std::string(v->string());
}

// The unsigned char parameter keeps bytes above 127 from reaching tolower as negative numbers,
// which it does not accept.
std::string lowered(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Payments and window months are matched by this text, so both sides must build it here: March
// 2027 is "2027-03" for each.
std::string monthKeyOf(int year, int month) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d-%02d", year, month);
  return buf;
}

// One of the answer's row sets, as rows read.
Rows rowsIn(const base::Json& answer, const char* key) {
  Rows out;
  for (const base::Json& row : answer.at(key)) out.rows().push_back(supabase::Row::fromJson(row));
  return out;
}

// Months of the window: the first of each, oldest first.
std::vector<base::DateTime> windowMonths(base::DateTime now) {
  // The month number may fall below 1 and is left to DateTime::local to carry into the year
  // before. In February 2027 the first step asks for month 2 - 5 + 0 = -3, which is September
  // 2026, and the last for month 2.
  const base::DateTime local = now.toLocal();
  std::vector<base::DateTime> months;
  for (int i = 0; i < 6; ++i)
    months.push_back(base::DateTime::local(local.year(), local.month() - 5 + i, 1));
  return months;
}

// Sums payments by local month, then reads out just the window's months. A month without payments
// still gets an entry of 0, and a payment dated outside the window is summed but not read out.
std::vector<MonthlyIncome> monthlyIncome(const Rows& payments, base::DateTime now) {
  std::map<std::string, Money> byMonth;
  for (const Row& p : payments) {
    const Money amount = requiredMoney(p, "amount", "payments.amount");
    const auto date = present(p, "payment_date");
    if (!date || !date->isString()) missing("payments.payment_date");
    // The month the payment falls in here, also for a time stamp stored in UTC.
    const base::DateTime when = base::DateTime::parse(date->string()).toLocal();
    byMonth[monthKeyOf(when.year(), when.month())] += amount;
  }
  std::vector<MonthlyIncome> out;
  for (const base::DateTime& month : windowMonths(now)) {
    const auto it = byMonth.find(monthKeyOf(month.year(), month.month()));
    out.push_back({month, it == byMonth.end() ? 0.0 : it->second.toDouble()});
  }
  return out;
}

// The stable sort leaves entries of equal revenue in the order they came in. The size check
// matters because resize would otherwise pad a short list with blank entries.
template <typename T>
void keepTop(std::vector<T>& list, std::size_t most) {
  std::stable_sort(list.begin(), list.end(),
                   [](const T& a, const T& b) { return a.revenue > b.revenue; });
  if (list.size() > most) list.resize(most);
}

std::vector<ClientRevenue> topClients(const Rows& invoices, const Rows& clientRows) {
  // Holds pointers into clientRows, which must outlive the map. If an id occurs twice, the later
  // row is used.
  std::map<std::int64_t, const Row*> records;
  for (const Row& c : clientRows)
    if (const auto id = idOf(c, "id")) records[*id] = &c;
  struct ClientAgg {
    std::string name;
    Money total;
  };
  // Maps a client id to its position in clients, which keeps the order in which clients first
  // appear on an invoice.
  std::map<std::int64_t, std::size_t> at;
  std::vector<ClientAgg> clients;
  for (const Row& inv : invoices) {
    const Money amount = requiredMoney(inv, "amount", "invoices.amount");
    const auto client = idOf(inv, "client_id");
    // The amount was read first, so a malformed one fails the report even on an invoice without a
    // client.
    if (!client) continue;
    // The size before the push is the index the new entry will get: the first client gets 0, the
    // next 1. A client seen before keeps its old index, and nothing may be pushed for it or the
    // positions would drift apart.
    auto [it, added] = at.try_emplace(*client, clients.size());
    if (added) {
      // Stays empty when the answer holds no row for the client; the revenue is still listed.
      std::string name;
      if (const auto record = records.find(*client); record != records.end()) {
        const JsonView& c = record->second->value();
        if (const auto company = textOf(c, "company_name"))
          name = *company;
        else
          name = trimText(textOf(c, "first_name").value_or("") + " " +
                          textOf(c, "last_name").value_or(""));
      }
      clients.push_back({std::move(name), Money()});
    }
    clients[it->second].total += amount;
  }
  std::vector<ClientRevenue> out;
  for (const auto& c : clients) out.push_back({c.name, c.total.toDouble()});
  keepTop(out, 10);
  return out;
}

// A write-off stored as a negative line whose text starts "Write-off" lowered the invoice's
// amount; adding it back gives what was billed. A malformed line ends its invoice's add-back.
std::map<std::int64_t, Money> lineWriteOffs(const Rows& lines) {
  std::map<std::int64_t, Money> out;
  std::set<std::int64_t> malformed;
  for (const Row& line : lines) {
    const auto invoice = idOf(line, "invoice_id");
    if (!invoice || malformed.count(*invoice)) continue;
    const auto q = present(line, "quantity");
    const auto price = present(line, "unit_price");
    if ((q && !q->isNumber()) || (price && !price->isNumber())) {
      // What earlier lines of this invoice added stays; just its later lines are passed over.
      malformed.insert(*invoice);
      continue;
    }
    // A missing quantity counts as 1 and a missing price as 0, so a line without a price is never
    // negative and is skipped below.
    const Money total =
        Money::fromDouble(q ? q->number() : 1) * Money::fromDouble(price ? price->number() : 0);
    if (!total.isNegative()) continue;
    const auto description = present(line, "description");
    const std::string text =
        lowered(trimText(description && description->isString() ? description->string() : ""));
    // The total is negative here, so subtracting it stores a positive write-off: one line at -50
    // adds 50. The text must begin with the word in any case, so "WRITE-OFF, late job" counts and
    // "Less write-off" does not.
    if (text.rfind("write-off", 0) == 0) out[*invoice] -= total;
  }
  return out;
}

// Write-offs come in two forms. One recorded as a payment leaves the invoice's amount alone, while
// one recorded as a line has lowered it and is added back. An invoice of 450 with a 50 line
// write-off, paid 400 in cash and 50 by "Write Off", gives 500 invoiced, 400 collected and 100
// written off.
InvoiceSummary invoiceSummary(const Rows& invoices, const Rows& payments, const Rows& lines) {
  std::map<std::int64_t, std::pair<Money, Money>> paid;  // collected, written off
  for (const Row& p : payments) {
    const Money amount = requiredMoney(p, "amount", "payments.amount");
    const auto invoice = idOf(p, "invoice_id");
    if (!invoice) continue;
    const auto method = present(p, "method");
    // Matched exactly, including case; a payment with another method, or none, counts as
    // collected.
    const bool writeOff = method && method->isString() && method->string() == "Write Off";
    (writeOff ? paid[*invoice].second : paid[*invoice].first) += amount;
  }
  const auto lineOffs = lineWriteOffs(lines);
  Money invoiced, collected, writtenOff;
  InvoiceSummary s;
  for (const Row& inv : invoices) {
    Money gross = requiredMoney(inv, "amount", "invoices.amount");
    const std::int64_t id = requiredId(inv, "id", "invoices.id");
    const auto status = present(inv, "status");
    if (status && status->isString()) {
      if (status->string() == "paid") ++s.paidCount;
      if (status->string() == "overdue") ++s.overdueCount;
    }
    // Looked up by the invoices given, so a payment of an invoice outside that list enters neither
    // total.
    if (const auto it = paid.find(id); it != paid.end()) {
      collected += it->second.first;
      writtenOff += it->second.second;
    }
    if (const auto it = lineOffs.find(id); it != lineOffs.end()) {
      writtenOff += it->second;
      gross += it->second;
    }
    invoiced += gross;
  }
  s.totalInvoiced = invoiced.toDouble();
  s.totalCollected = collected.toDouble();
  s.totalWrittenOff = writtenOff.toDouble();
  return s;
}

// Averages the amounts as stored, without adding line write-offs back, so it can be lower than
// totalInvoiced divided by the number of invoices. No invoices gives 0 and avoids dividing by
// zero.
double avgTicket(const Rows& invoices) {
  if (invoices.empty()) return 0;
  Money sum;
  for (const Row& inv : invoices) sum += requiredMoney(inv, "amount", "invoices.amount");
  return sum.toDouble() / double(invoices.size());
}

JobCompletionStats jobCompletion(const Rows& jobs) {
  JobCompletionStats s{.totalJobs = int(jobs.size())};
  for (const Row& job : jobs) {
    const auto status = present(job, "status");
    const std::string text =
        lowered(status && status->isString() ? std::string(status->string()) : "");
    // Matching on word stems in lower case takes in "Completed" as well as "invoiced". A job
    // without a status counts in the total but not as completed.
    if (text.find("complet") != std::string::npos || text.find("invoic") != std::string::npos)
      ++s.completedJobs;
  }
  return s;
}

struct Assignments {
  // In the order technicians first got a job of the window.
  std::vector<std::int64_t> order;
  // Holds every technician in the assignment rows, also those without a job in the window; order
  // and jobs hold just those with one.
  std::map<std::int64_t, std::string> names;
  // Being a set, it counts a job once even if the technician is assigned to it twice.
  std::map<std::int64_t, std::set<std::int64_t>> jobs;
};

Assignments assignmentsOf(const Rows& rows, const std::set<std::int64_t>& windowJobs) {
  Assignments a;
  for (const Row& row : rows) {
    const std::int64_t tech = requiredId(row, "technician_id", "job_technicians.technician_id");
    std::optional<std::string> name;
    if (const auto record = present(row, "technicians"); record && record->isObject())
      name = textOf(*record, "full_name");
    a.names[tech] = name.value_or("Tech #" + std::to_string(tech));
    const auto job = idOf(row, "job_id");
    if (!job || !windowJobs.count(*job)) continue;
    // Reached only for a job of the window, so this creates no empty entry for other technicians.
    // The set is empty just before the first insert, which puts each technician into order once.
    auto& jobs = a.jobs[tech];
    if (jobs.empty()) a.order.push_back(tech);
    jobs.insert(*job);
  }
  return a;
}

// Every payment of every invoice of a technician's jobs, whatever its date, method or status.
std::vector<TechRevenue> techRevenue(const Assignments& a, const Rows& linkedInvoices,
                                     const std::map<std::int64_t, Money>& paidByInvoice) {
  // A job may have several invoices; their payments are added together here before being given to
  // technicians.
  std::map<std::int64_t, Money> byJob;
  for (const Row& inv : linkedInvoices) {
    const auto id = idOf(inv, "id");
    const auto job = idOf(inv, "job_id");
    if (!id || !job) continue;
    if (const auto it = paidByInvoice.find(*id); it != paidByInvoice.end())
      byJob[*job] += it->second;
  }
  std::vector<TechRevenue> out;
  for (std::int64_t tech : a.order) {
    Money total;
    // Each technician gets the whole of a job's payments, with no split: two people on a job paid
    // 300 show 300 each, so these figures can add up to more than was collected.
    for (std::int64_t job : a.jobs.at(tech))
      if (const auto it = byJob.find(job); it != byJob.end()) total += it->second;
    out.push_back({a.names.at(tech), total.toDouble()});
  }
  keepTop(out, 8);
  return out;
}

// The text arguments are taken by value, so the coroutine holds its own copies while it waits for
// the backend.
base::Future<BusinessReport> buildReport(std::string organization, std::string startText,
                                         base::DateTime now) {
  // Every row set the report sums, in one call.
  const base::Json answer = co_await SupaLoom::client()->rpc(
      "business_report_rows", {{"p_organization_id", organization}, {"p_since", startText}});
  const Rows invoices = rowsIn(answer, "invoices");
  const Rows jobs = rowsIn(answer, "jobs");
  const Rows income = rowsIn(answer, "income");
  const Rows lines = rowsIn(answer, "write_off_lines");
  const Rows linked = rowsIn(answer, "linked_invoices");
  const Rows clients = rowsIn(answer, "clients");

  // Both sets must be filled before they are used: jobIds decides which assignments count, and
  // invoiceIds which of the income payments belong to the window's invoices.
  std::set<std::int64_t> invoiceIds, jobIds;
  for (const Row& inv : invoices) invoiceIds.insert(requiredId(inv, "id", "invoices.id"));
  for (const Row& job : jobs) jobIds.insert(requiredId(job, "id", "jobs.id"));
  const Assignments assignments = assignmentsOf(rowsIn(answer, "assignments"), jobIds);

  // Every payment of the window's invoices: those of the window, then the earlier ones.
  Rows payments;
  for (const Row& p : income)
    if (const auto inv = idOf(p, "invoice_id"); inv && invoiceIds.count(*inv))
      payments.rows().push_back(p);
  // Nothing compares payment ids, so a payment present in both sets would be counted twice; the
  // earlier ones must not repeat those in income.
  payments.append(rowsIn(answer, "earlier_payments"));

  std::map<std::int64_t, Money> paidByInvoice;
  // Invoices of technicians' jobs made before the window bring all their payments.
  for (const Rows& set : {payments, rowsIn(answer, "older_payments")})
    for (const Row& p : set) {
      const Money amount = requiredMoney(p, "amount", "payments.amount");
      if (const auto inv = idOf(p, "invoice_id")) paidByInvoice[*inv] += amount;
    }

  BusinessReport report;
  // Takes all the income and not the filtered payments, so money received in the window for an
  // older invoice counts in its month, though not in the invoice summary.
  report.monthlyIncome = monthlyIncome(income, now);
  report.techRevenue = techRevenue(assignments, linked, paidByInvoice);
  report.topClients = topClients(invoices, clients);
  report.invoiceSummary = invoiceSummary(invoices, payments, lines);
  report.avgTicket = avgTicket(invoices);
  report.jobCompletion = jobCompletion(jobs);
  co_return report;
}

}  // namespace

// The short month name, such as "Mar"; the year is not shown.
std::string MonthlyIncome::label() const {
  return intl::formatDate("MMM", month);
}

BusinessReportService& BusinessReportService::instance() {
  static BusinessReportService service;
  return service;
}

base::DateTime BusinessReportService::windowStart(base::DateTime now) {
  return windowMonths(now).front();
}

base::Future<BusinessReport> BusinessReportService::loadReport() {
  return loadReportAt(base::DateTime::now());
}

// now is passed through to both the query and the month list, so they agree on the window even if
// the month turns during the call. Without an organization the report is empty and nothing is
// asked of the backend.
base::Future<BusinessReport> BusinessReportService::loadReportAt(base::DateTime now) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return BusinessReport::empty();
  try {
    // The local start of the month is sent as its UTC instant: in Chicago, 1 October 2026 at
    // midnight goes out as 05:00 UTC. Awaiting inside the try is what brings a failure of
    // buildReport to the catch.
    co_return co_await buildReport(*org, windowStart(now).toUtc().toIso8601String(), now);
  } catch (...) {
    base::debugConsole("BusinessReportService.loadReport error: " +
                       failureText(std::current_exception()));
    // Rethrown so the caller can tell a failed load from an empty report.
    throw;
  }
}

}  // namespace app
