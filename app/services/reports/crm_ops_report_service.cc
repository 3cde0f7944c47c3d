/*
 * Builds the CRM report in two ways that must agree. `load` asks the backend for four summed
 * sections at once and `reportFrom` turns the answers into the report, while the `crm...`
 * functions work out the same figures from plain rows. The two ways share only the aging labels
 * and the capacity rule, so a change to any other rule has to be made on both sides. The row
 * functions keep no state, and what they cannot read they skip or replace with a default. A
 * failure while loading is logged and then passed on to the caller.
 */
#include "app/services/reports/crm_ops_report_service.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <exception>
#include <iterator>
#include <optional>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/failure_text.h"
#include "base/async.h"
#include "base/debug_log.h"

namespace app {
namespace {

using supabase::Row;
using supabase::Rows;

// Taken as 24-hour days back from now, not as calendar days. It bounds the messages, campaigns and
// technician hours; the pipeline and the aging are asked for without a start date.
constexpr std::int64_t kPeriodDays = 90;

// A missing column and a value that is not text both give no value, and each caller picks its own
// default. The result is a view, so it is to be used while the row is alive.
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
  // A whole number goes in as an integer and skips the double, which cannot hold every integer
  // beyond 2^53 exactly.
  if (v->isNumber()) return v->isInteger() ? Money::fromInt(v->integer()) : Money::fromDouble(v->number());
  if (v->isString()) return Money::parse(v->string());
  return std::nullopt;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  // The cast to `unsigned char` is required: `std::tolower` is undefined for the negative values a
  // plain `char` can have.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // Blank text has to return here, because `substr` throws when it is given `npos` as the start.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// Counts years from March, so that a leap day comes last and does not shift the other months. For
// 1970-01-01 the year becomes 1969: era 4, year 369 of it, day 306, so 584388 + 135080 − 719468 =
// 0.
std::int64_t localDayNumber(int year, int month, int day) {
  // Days since the epoch of a civil date (proleptic Gregorian).
  year -= month <= 2;
  // Rounds down for negative years too, where plain division would round toward zero.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yoe = year - era * 400;
  const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// A figure the call answers as text or as a number.
std::optional<double> numberIn(const base::Json& value) {
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return std::nullopt;
  const std::string text = value.get<std::string>();
  double out = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole text must be a number: "8.5" is read, while "8.5h" or an empty text gives no value.
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return out;
}

int countIn(const base::Json& object, const char* key) {
  return static_cast<int>(object.at(key).get<std::int64_t>());
}

Money moneyIn(const base::Json& object, const char* key) {
  // An amount that cannot be read becomes zero, whereas a missing key still fails the report.
  return Money::fromJson(object.at(key)).value_or(Money());
}

// The report from the figures the backend summed, in the order it gives them.
CrmOpsReport reportFrom(const base::Json& figures, double capacity) {
  CrmOpsReport report;
  for (const base::Json& b : figures.at("pipeline"))
    report.pipeline.push_back({.status = b.at("status").get<std::string>(),
                               .count = countIn(b, "count"),
                               .totalValue = moneyIn(b, "total"),
                               .weightedValue = moneyIn(b, "weighted")});
  // One day in each band, youngest first.
  constexpr std::int64_t kBandDays[] = {0, 1, 31, 61, 91};
  const base::Json& aging = figures.at("aging");
  // Amounts are matched to labels by position alone, so the backend has to send its bands in this
  // order. Entry 2, for example, gets its label from day 31 and becomes "31–60".
  for (std::size_t i = 0; i < std::size(kBandDays); ++i)
    report.arAging.push_back({.label = std::string(crmAgingLabel(kBandDays[i])),
                              .amount = moneyIn(aging.at(i), "amount"),
                              .count = countIn(aging.at(i), "count")});
  const base::Json& sms = figures.at("sms");
  report.sms.outbound = countIn(sms, "outbound");
  report.sms.inbound = countIn(sms, "inbound");
  report.sms.failed = countIn(sms, "failed");
  for (const base::Json& t : sms.at("types"))
    report.sms.byMessageType.emplace_back(t.at(0).get<std::string>(),
                                          static_cast<int>(t.at(1).get<std::int64_t>()));
  report.sms.campaignsSent = countIn(sms, "campaigns_sent");
  report.sms.campaignsFailed = countIn(sms, "campaigns_failed");
  for (const base::Json& t : figures.at("technicians")) {
    const auto id = t.at("id").get<std::int64_t>();
    std::string name = "Tech #" + std::to_string(id);
    // There are two fallbacks: a technician the backend does not know shows as "Tech #12", with
    // the id, and a known one without a name shows as "Tech".
    if (t.at("known").get<bool>()) name = t.at("name").is_string() ? t.at("name").get<std::string>() : "Tech";
    report.techUtilization.push_back({name, numberIn(t.at("hours")).value_or(0), capacity});
  }
  return report;
}

}  // namespace

double TechUtilization::pct() const {
  // Written as a negation so that a capacity that is not a number also gives 0 here.
  if (!(capacityHours > 0)) return 0;
  return std::clamp(hours / capacityHours, 0.0, 2.0);
}

std::vector<PipelineBucket> crmPipeline(const Rows& quoteRequests) {
  std::vector<PipelineBucket> out;
  for (const Row& row : quoteRequests) {
    std::string status = std::string(textAt(row, "status").value_or(""));
    // Trimming only decides whether the status is blank. A status that is not blank keeps its
    // spaces and capitals, so "Won " and "won" are separate buckets.
    if (trimmed(status).empty()) status = "new";
    const Money value = moneyAt(row, "deal_value").value_or(Money());
    Money weighted = value;
    // Without a probability the whole value counts. With one, 1000 at 25 gives 1000 × 25 / 100 =
    // 250, worked out to nine places for each row before it is added.
    if (const auto probability = moneyAt(row, "probability"))
      weighted = Money::divide(*probability * value, Money::fromInt(100), 9).value_or(Money());
    auto it = std::find_if(out.begin(), out.end(), [&](const PipelineBucket& b) { return b.status == status; });
    if (it == out.end()) it = out.insert(out.end(), PipelineBucket{.status = status});
    it->count += 1;
    it->totalValue += value;
    it->weightedValue += weighted;
  }
  // Stable, so statuses with equal totals stay in the order in which they first appeared.
  std::stable_sort(out.begin(), out.end(), [](const PipelineBucket& a, const PipelineBucket& b) {
    return a.totalValue > b.totalValue;
  });
  return out;
}

// Checked from the oldest band down, so each test needs only its lower bound: 90 days is "61–90"
// and 91 is "90+". Due today, or not yet due, is "Current".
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
  // Subtracts day numbers rather than moments, so neither the time of day nor a clock change
  // matters: due January 31, seen on March 1, 2026, is 29 days. A due date still ahead gives a
  // negative number.
  return localDayNumber(local.year(), local.month(), local.day()) -
         localDayNumber(day->year(), day->month(), day->day());
}

// Adds up the payments by invoice first, then puts what is left of each invoice into its band. No
// status is looked at, so the caller has to pass only the invoices that count as receivable.
std::vector<ArBucket> crmArAging(const Rows& invoices, const Rows& payments, const base::DateTime& now) {
  std::map<std::int64_t, Money> paid;
  for (const Row& row : payments)
    if (auto invoice = integerAt(row, "invoice_id")) paid[*invoice] += moneyAt(row, "amount").value_or(Money());
  std::vector<ArBucket> out;
  // All five bands exist from the start, so an empty one still shows. The texts must equal those
  // of `crmAgingLabel` exactly, since the loop below finds the band by comparing them.
  for (const char* label : {"Current", "1–30", "31–60", "61–90", "90+"}) out.push_back({label});
  for (const Row& row : invoices) {
    Money open = moneyAt(row, "amount").value_or(Money());
    if (auto id = integerAt(row, "id"))
      if (const auto it = paid.find(*id); it != paid.end()) open -= it->second;
    // An invoice paid in full is not counted, and an overpaid one does not reduce the others: 500
    // with 600 paid is skipped, not added as −100.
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
    // Only the exact text "inbound" counts as inbound; a missing direction or "Inbound" counts as
    // outbound. A failed message is counted under its direction as well.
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
    // "out" is looked for first and wins if a type contains both. A type with neither, such as
    // "break_start", is skipped and leaves the open clock-in as it is.
    const bool out = type.find("out") != std::string::npos;
    if (!out && type.find("in") != std::string::npos) {
      // A second clock-in replaces the first: in at 6, in at 7 and out at 9 counts two hours.
      openIn.insert_or_assign(*tech, *at);
      continue;
    }
    if (!out) continue;
    const auto it = openIn.find(*tech);
    if (it == openIn.end()) continue;
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(at->difference(it->second)).count();
    // The clock-in is used up even when the pair is dropped below, so a second clock-out cannot
    // count it again.
    openIn.erase(it);
    const double worked = static_cast<double>(minutes) / 60.0;
    // Seconds were cut off above, so a pair under a minute is 0 and is dropped, as is one of 24
    // hours or more. A technician with no other pair gets no entry at all.
    if (worked > 0 && worked < 24) hours[*tech] += worked;
  }
  return hours;
}

std::map<std::int64_t, double> crmSessionHours(const Rows& sessions) {
  std::map<std::int64_t, double> hours;
  for (const Row& row : sessions) {
    const auto tech = integerAt(row, "technician_id");
    if (!tech) continue;
    // A stored duration wins over the times, even when it is 0 or negative, and the session is
    // then skipped. The times are used only when there is no duration.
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
  // Eight hours for each whole day, so 90 days give 720. The lower limit of one day keeps the
  // capacity above zero.
  return static_cast<double>(std::clamp<std::int64_t>(days, 1, 365)) * 8;
}

CrmOpsReportService& CrmOpsReportService::instance() {
  static CrmOpsReportService* service = new CrmOpsReportService();
  return *service;
}

base::Future<CrmOpsReport> CrmOpsReportService::load() { return load(base::DateTime::now()); }

// `now` is taken by value because the coroutine suspends: a reference to the temporary that
// `load()` passes could be gone by the time it resumes.
base::Future<CrmOpsReport> CrmOpsReportService::load(base::DateTime now) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return CrmOpsReport{};
  const base::DateTime periodStart = now.subtract(std::chrono::hours(24 * kPeriodDays));
  const base::DateTime local = now.toLocal();
  char today[16];
  // The local calendar day, so that invoices move to the next band at local midnight. The period's
  // start below is sent as a UTC moment.
  std::snprintf(today, sizeof today, "%04d-%02d-%02d", local.year(), local.month(), local.day());
  std::exception_ptr failure;
  try {
    // The four sections asked at once: the report waits for the slowest, not for their sum.
    const auto client = SupaLoom::client();
    const std::string since = periodStart.toUtc().toIso8601String();
    const std::vector<base::Json> sections = co_await base::whenAll(std::vector{
        client->rpc("crm_report_pipeline", {{"p_organization_id", *org}}),
        client->rpc("crm_report_aging", {{"p_organization_id", *org}, {"p_today", today}}),
        client->rpc("crm_report_sms", {{"p_organization_id", *org}, {"p_since", since}}),
        client->rpc("crm_report_technicians", {{"p_organization_id", *org}, {"p_since", since}}),
    });
    // The answers come back in the order of the requests above, whichever finishes first, so these
    // indexes have to follow that list.
    const base::Json figures{{"pipeline", sections[0]},
                             {"aging", sections[1]},
                             {"sms", sections[2]},
                             {"technicians", sections[3]}};
    // Reading the figures stays inside the `try`, so an answer of the wrong shape is logged and
    // passed on like a failed call.
    co_return reportFrom(figures, crmCapacityHours(periodStart, now));
  } catch (...) {
    failure = std::current_exception();
  }
  base::debugConsole("CrmOpsReportService.load: " + failureText(failure));
  std::rethrow_exception(failure);
}

}  // namespace app
