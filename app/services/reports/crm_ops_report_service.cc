#include "app/services/reports/crm_ops_report_service.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <optional>
#include <set>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/reports/report_reads.h"
#include "app/utils/failure_text.h"
#include "base/async.h"
#include "base/debug_log.h"
#include "platform/supabase/postgrest.h"

namespace app {
namespace {

using supabase::JsonView;
using supabase::PostgrestQuery;
using supabase::Row;
using supabase::Rows;

constexpr std::int64_t kPeriodDays = 90;

std::optional<std::string_view> textAt(const Row& row, std::string_view column) {
  const auto v = row.find(column);
  if (!v || !v->isString()) return std::nullopt;
  return v->string();
}

std::optional<std::int64_t> integerAt(const Row& row, std::string_view column) {
  const auto v = row.find(column);
  if (!v || !v->isInteger()) return std::nullopt;
  return v->integer();
}

// A numeric column as it arrives: a number, or the text of one.
std::optional<Money> moneyAt(const Row& row, std::string_view column) {
  const auto v = row.find(column);
  if (!v) return std::nullopt;
  if (v->isNumber()) return v->isInteger() ? Money::fromInt(v->integer()) : Money::fromDouble(v->number());
  if (v->isString()) return Money::parse(v->string());
  return std::nullopt;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

std::int64_t localDayNumber(int year, int month, int day) {
  // Days since the epoch of a civil date (proleptic Gregorian).
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yoe = year - era * 400;
  const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

template <typename T>
base::Future<T> settled(base::Future<T> read, std::exception_ptr& failure) {
  try {
    co_return co_await read;
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  co_return T{};
}

struct Period {
  std::string organization;
  std::string start;  // UTC ISO-8601
};

PostgrestQuery from(const char* table, const char* columns, const std::string& org) {
  return SupaLoom::client()->from(table).select(columns).eq("organization_id", org);
}

base::Future<std::vector<PipelineBucket>> pipelineSection(Period p) {
  co_return crmPipeline(co_await from("quote_requests", "id, status, deal_value, probability", p.organization)
                            .listByKeyRanges("id"));
}

base::Future<std::vector<ArBucket>> agingSection(Period p, base::DateTime now) {
  const Rows invoices = co_await from("invoices", "id, amount, status, due_date", p.organization)
                            .in("status", {"sent", "overdue", "partial"})
                            .listByKeyRanges("id");
  std::set<std::int64_t> ids;
  for (const Row& row : invoices)
    if (auto id = integerAt(row, "id")) ids.insert(*id);
  Rows payments;
  if (!ids.empty()) {
    const std::string org = p.organization;
    payments = co_await readRowsByIds(std::move(ids), "invoice_id", [org] {
      return from("payments", "id, invoice_id, amount", org);
    });
  }
  co_return crmArAging(invoices, payments, now);
}

base::Future<SmsMarketingStats> messagesSection(Period p) {
  auto messagesRead = from("sms_messages", "id, direction, message_type, status", p.organization)
                          .gte("created_at", p.start)
                          .listByKeyRanges("id");
  auto campaignsRead = from("marketing_campaigns", "id, status", p.organization)
                           .gte("created_at", p.start)
                           .listByKeyRanges("id");
  std::exception_ptr failure;
  const Rows messages = co_await settled(std::move(messagesRead), failure);
  const Rows campaigns = co_await settled(std::move(campaignsRead), failure);
  if (failure) std::rethrow_exception(failure);
  co_return crmSmsMarketing(messages, campaigns);
}

base::Future<std::vector<TechUtilization>> utilizationSection(Period p, base::DateTime periodStart,
                                                               base::DateTime now) {
  const Rows punches =
      co_await from("time_card_punches", "id, technician_id, punch_type, punched_at", p.organization)
          .gte("punched_at", p.start)
          .listByKeys({"punched_at", "id"});
  std::map<std::int64_t, double> hours = crmPunchHours(punches);
  if (hours.empty()) {
    const Rows jobs = co_await from("jobs", "id", p.organization).gte("created_at", p.start).listByKeyRanges("id");
    std::set<std::int64_t> jobIds;
    for (const Row& row : jobs)
      if (auto id = integerAt(row, "id")) jobIds.insert(*id);
    if (!jobIds.empty()) {
      const std::string org = p.organization;
      const Rows sessions = co_await readRowsByIds(std::move(jobIds), "job_id", [org] {
        return from("job_sessions", "id, technician_id, start_time, end_time, duration_minutes", org);
      });
      hours = crmSessionHours(sessions);
    }
  }
  std::vector<TechUtilization> out;
  if (hours.empty()) co_return out;
  std::set<std::int64_t> techIds;
  for (const auto& [id, h] : hours) techIds.insert(id);
  const std::string org = p.organization;
  const Rows techs = co_await readRowsByIds(techIds, "id", [org] {
    return from("technicians", "id, full_name", org);
  });
  std::map<std::int64_t, std::string> names;
  for (const Row& row : techs)
    if (auto id = integerAt(row, "id")) names[*id] = std::string(textAt(row, "full_name").value_or("Tech"));
  const double capacity = crmCapacityHours(periodStart, now);
  for (const auto& [id, h] : hours) {
    const auto it = names.find(id);
    out.push_back({it != names.end() ? it->second : "Tech #" + std::to_string(id), h, capacity});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const TechUtilization& a, const TechUtilization& b) { return a.hours > b.hours; });
  co_return out;
}

}  // namespace

double TechUtilization::pct() const {
  if (!(capacityHours > 0)) return 0;
  return std::clamp(hours / capacityHours, 0.0, 2.0);
}

std::vector<PipelineBucket> crmPipeline(const Rows& quoteRequests) {
  std::vector<PipelineBucket> out;
  for (const Row& row : quoteRequests) {
    std::string status = std::string(textAt(row, "status").value_or(""));
    if (trimmed(status).empty()) status = "new";
    const Money value = moneyAt(row, "deal_value").value_or(Money());
    Money weighted = value;
    if (const auto probability = moneyAt(row, "probability"))
      weighted = Money::divide(*probability * value, Money::fromInt(100), 9).value_or(Money());
    auto it = std::find_if(out.begin(), out.end(), [&](const PipelineBucket& b) { return b.status == status; });
    if (it == out.end()) it = out.insert(out.end(), PipelineBucket{.status = status});
    it->count += 1;
    it->totalValue += value;
    it->weightedValue += weighted;
  }
  std::stable_sort(out.begin(), out.end(), [](const PipelineBucket& a, const PipelineBucket& b) {
    return a.totalValue > b.totalValue;
  });
  return out;
}

std::string_view crmAgingLabel(std::int64_t days) {
  if (days > 90) return "90+";
  if (days > 60) return "61–90";
  if (days > 30) return "31–60";
  if (days > 0) return "1–30";
  return "Current";
}

std::int64_t crmDaysPastDue(std::string_view dueDate, const base::DateTime& now) {
  // The calendar day as written: a stored time of day or zone does not move it.
  if (dueDate.size() < 10) return 0;
  const auto day = base::DateTime::tryParse(dueDate.substr(0, 10));
  if (!day) return 0;
  const base::DateTime local = now.toLocal();
  return localDayNumber(local.year(), local.month(), local.day()) -
         localDayNumber(day->year(), day->month(), day->day());
}

std::vector<ArBucket> crmArAging(const Rows& invoices, const Rows& payments, const base::DateTime& now) {
  std::map<std::int64_t, Money> paid;
  for (const Row& row : payments)
    if (auto invoice = integerAt(row, "invoice_id")) paid[*invoice] += moneyAt(row, "amount").value_or(Money());
  std::vector<ArBucket> out;
  for (const char* label : {"Current", "1–30", "31–60", "61–90", "90+"}) out.push_back({label});
  for (const Row& row : invoices) {
    Money open = moneyAt(row, "amount").value_or(Money());
    if (auto id = integerAt(row, "id"))
      if (const auto it = paid.find(*id); it != paid.end()) open -= it->second;
    if (open.isNegative() || open.isZero()) continue;
    const std::string_view label = crmAgingLabel(crmDaysPastDue(textAt(row, "due_date").value_or(""), now));
    for (ArBucket& bucket : out) {
      if (bucket.label != label) continue;
      bucket.amount += open;
      bucket.count += 1;
    }
  }
  return out;
}

SmsMarketingStats crmSmsMarketing(const Rows& messages, const Rows& campaigns) {
  SmsMarketingStats s;
  for (const Row& row : messages) {
    if (textAt(row, "direction").value_or("outbound") == "inbound") ++s.inbound;
    else ++s.outbound;
    if (textAt(row, "status") == "failed") ++s.failed;
    const std::string type(textAt(row, "message_type").value_or("general"));
    auto it = std::find_if(s.byMessageType.begin(), s.byMessageType.end(),
                           [&](const auto& entry) { return entry.first == type; });
    if (it == s.byMessageType.end()) s.byMessageType.emplace_back(type, 1);
    else ++it->second;
  }
  for (const Row& row : campaigns) {
    const auto status = textAt(row, "status");
    if (status == "sent" || status == "exported") ++s.campaignsSent;
    else if (status == "failed") ++s.campaignsFailed;
  }
  return s;
}

std::map<std::int64_t, double> crmPunchHours(const Rows& punches) {
  std::map<std::int64_t, double> hours;
  std::map<std::int64_t, base::DateTime> openIn;
  for (const Row& row : punches) {
    const auto tech = integerAt(row, "technician_id");
    const auto at = base::DateTime::tryParse(textAt(row, "punched_at").value_or(""));
    if (!tech || !at) continue;
    const std::string type = lowered(textAt(row, "punch_type").value_or(""));
    const bool out = type.find("out") != std::string::npos;
    if (!out && type.find("in") != std::string::npos) {
      openIn.insert_or_assign(*tech, *at);
      continue;
    }
    if (!out) continue;
    const auto it = openIn.find(*tech);
    if (it == openIn.end()) continue;
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(at->difference(it->second)).count();
    openIn.erase(it);
    const double worked = static_cast<double>(minutes) / 60.0;
    if (worked > 0 && worked < 24) hours[*tech] += worked;
  }
  return hours;
}

std::map<std::int64_t, double> crmSessionHours(const Rows& sessions) {
  std::map<std::int64_t, double> hours;
  for (const Row& row : sessions) {
    const auto tech = integerAt(row, "technician_id");
    if (!tech) continue;
    std::optional<std::int64_t> minutes = integerAt(row, "duration_minutes");
    if (!minutes) {
      const auto start = base::DateTime::tryParse(textAt(row, "start_time").value_or(""));
      const auto end = base::DateTime::tryParse(textAt(row, "end_time").value_or(""));
      if (!start || !end) continue;
      minutes = std::chrono::duration_cast<std::chrono::minutes>(end->difference(*start)).count();
    }
    if (*minutes <= 0) continue;
    hours[*tech] += static_cast<double>(*minutes) / 60.0;
  }
  return hours;
}

double crmCapacityHours(const base::DateTime& periodStart, const base::DateTime& now) {
  const auto days = std::chrono::duration_cast<std::chrono::hours>(now.difference(periodStart)).count() / 24;
  return static_cast<double>(std::clamp<std::int64_t>(days, 1, 365)) * 8;
}

CrmOpsReportService& CrmOpsReportService::instance() {
  static CrmOpsReportService* service = new CrmOpsReportService();
  return *service;
}

base::Future<CrmOpsReport> CrmOpsReportService::load() { return load(base::DateTime::now()); }

base::Future<CrmOpsReport> CrmOpsReportService::load(base::DateTime now) {
  CrmOpsReport report;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return report;
  const base::DateTime periodStart = now.subtract(std::chrono::hours(24 * kPeriodDays));
  const Period p{*org, periodStart.toUtc().toIso8601String()};
  auto pipelineRead = pipelineSection(p);
  auto agingRead = agingSection(p, now);
  auto messagesRead = messagesSection(p);
  auto utilizationRead = utilizationSection(p, periodStart, now);
  std::exception_ptr failure;
  report.pipeline = co_await settled(std::move(pipelineRead), failure);
  report.arAging = co_await settled(std::move(agingRead), failure);
  report.sms = co_await settled(std::move(messagesRead), failure);
  report.techUtilization = co_await settled(std::move(utilizationRead), failure);
  if (failure) {
    base::debugConsole("CrmOpsReportService.load: " + failureText(failure));
    std::rethrow_exception(failure);
  }
  co_return report;
}

}  // namespace app
