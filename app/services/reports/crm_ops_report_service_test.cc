// The CRM report's sections from rows: pipeline buckets, aging bands, message and campaign
// counts, punch pairing and session hours, capacity and the clamped share.
#include "app/services/reports/crm_ops_report_service.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// Each object passes through Row::fromJson, so a test can leave a column out or set it to nullptr,
// two cases the expectations below rely on.
supabase::Rows rows(std::vector<base::Json> objects) {
  std::vector<supabase::Row> out;
  for (const auto& o : objects) out.push_back(supabase::Row::fromJson(o));
  return supabase::Rows(std::move(out));
}

// The parse result is dereferenced without a check, so pass only text that Money::parse accepts.
Money m(const char* text) { return *Money::parse(text); }

// The "new" bucket gathers three rows, one with a blank status and one with a null status. Its
// weighted value is 1000 × 25% = 250 plus 200.50 at full weight, since a missing probability does
// not discount, giving 450.5. The "lost" row shows that a stored probability of 0 does count as
// zero.
TEST(CrmPipeline, BlankStatusesAreNewWeightedValuesAndLargestTotalFirst) {
  const auto buckets = crmPipeline(rows({
      {{"status", "new"}, {"deal_value", 1000}, {"probability", 25}},
      {{"status", "  "}, {"deal_value", "200.50"}},
      {{"status", nullptr}},
      {{"status", "won"}, {"deal_value", 5000}, {"probability", 100}},
      {{"status", "lost"}, {"deal_value", 10}, {"probability", 0}},
  }));
  ASSERT_EQ(buckets.size(), 3u);
  EXPECT_EQ(buckets[0], (PipelineBucket{"won", 1, m("5000"), m("5000")}));
  EXPECT_EQ(buckets[1], (PipelineBucket{"new", 3, m("1200.5"), m("450.5")}));
  EXPECT_EQ(buckets[2], (PipelineBucket{"lost", 1, m("10"), m("0")}));
}

TEST(CrmAging, WholeLocalDaysIntoFiveBandsInOrder) {
  // The 9:15 time of day must not matter. A due date of July 1 is under 15 hours away yet has to
  // give -1, so both sides are compared as dates. March 31 gives 91 as 30 days of April, 31 of May
  // and 30 of June.
  const base::DateTime now = base::DateTime::local(2026, 6, 30, 9, 15);
  const struct {
    const char* due;
    std::int64_t days;
    const char* label;
  } cases[] = {
      {"2026-06-30", 0, "Current"},           {"2026-07-01", -1, "Current"},
      {"", 0, "Current"},                     {"not a date", 0, "Current"},
      {"2026-05-31", 30, "1–30"},             {"2026-05-30", 31, "31–60"},
      {"2026-04-30", 61, "61–90"},            {"2026-03-31", 91, "90+"},
      {"2026-05-31T23:00:00+00:00", 30, "1–30"},  // the stored day, not shifted by the zone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.due);
    EXPECT_EQ(crmDaysPastDue(c.due, now), c.days);
    EXPECT_EQ(crmAgingLabel(crmDaysPastDue(c.due, now)), c.label);
  }
}

TEST(CrmAging, OpenBalancesByBandAndPaidInvoicesLeftOut) {
  const base::DateTime now = base::DateTime::local(2026, 6, 30, 12);
  // Payments are summed per invoice: 200 + 300 settles invoice 2, and 600 against 500 drops
  // invoice 3 instead of producing a negative balance. Invoice 5 keeps 900 - 100 = 800. The
  // payment without an invoice id and the one with a null amount change nothing, and an invoice
  // without a due date counts as Current.
  const auto buckets = crmArAging(
      rows({{{"id", 1}, {"amount", 500}, {"due_date", "2026-06-29"}},
            {{"id", 2}, {"amount", 500}, {"due_date", "2026-06-01"}},
            {{"id", 3}, {"amount", 500}, {"due_date", "2026-06-01"}},
            {{"id", 4}, {"amount", 120.25}, {"due_date", nullptr}},
            {{"id", 5}, {"amount", 900}, {"due_date", "2026-01-01"}}}),
      rows({{{"invoice_id", 2}, {"amount", 200}}, {{"invoice_id", 2}, {"amount", 300}},
            {{"invoice_id", 3}, {"amount", 600}}, {{"invoice_id", 5}, {"amount", 100}},
            {{"invoice_id", nullptr}, {"amount", 900}}, {{"invoice_id", 1}, {"amount", nullptr}}}),
      now);
  const std::vector<ArBucket> expected = {{"Current", m("120.25"), 1}, {"1–30", m("500"), 1},
                                          {"31–60", Money(), 0},      {"61–90", Money(), 0},
                                          {"90+", m("800"), 1}};
  EXPECT_EQ(buckets, expected);
  EXPECT_EQ(crmArAging(rows({}), rows({}), now).size(), 5u) << "empty bands are kept";
}

TEST(CrmSmsMarketing, CountsByDirectionStatusTypeAndCampaign) {
  // A null direction counts as outbound, which makes three, and a missing message type is listed
  // as "general". An "exported" campaign counts as sent, while a draft is neither sent nor failed.
  const auto s = crmSmsMarketing(
      rows({{{"direction", "inbound"}, {"message_type", "reminder"}},
            {{"direction", nullptr}, {"status", "failed"}},
            {{"direction", "outbound"}, {"message_type", "reminder"}, {"status", "sent"}},
            {{"direction", "outbound"}, {"message_type", "review"}}}),
      rows({{{"status", "sent"}}, {{"status", "exported"}}, {{"status", "failed"}}, {{"status", "draft"}}}));
  EXPECT_EQ(s.inbound, 1);
  EXPECT_EQ(s.outbound, 3);
  EXPECT_EQ(s.failed, 1);
  EXPECT_EQ(s.byMessageType, (std::vector<std::pair<std::string, int>>{
                                 {"reminder", 2}, {"general", 1}, {"review", 1}}));
  EXPECT_EQ(s.campaignsSent, 2);
  EXPECT_EQ(s.campaignsFailed, 1);
}

TEST(CrmUtilization, PunchPairsSessionsCapacityAndShare) {
  // Technician 1 gets 4 hours from 08:00 to 12:00, since the break_start neither closes the pair
  // nor deducts time, and 4.5 from 13:00 to 17:30:59, where the odd seconds are dropped. The punch
  // type matches in either case. Technicians without a usable pair get no map entry, not a zero.
  const auto hours = crmPunchHours(rows({
      {{"technician_id", 1}, {"punch_type", "clock_in"}, {"punched_at", "2026-06-01T08:00:00Z"}},
      {{"technician_id", 1}, {"punch_type", "break_start"}, {"punched_at", "2026-06-01T10:00:00Z"}},
      {{"technician_id", 1}, {"punch_type", "clock_out"}, {"punched_at", "2026-06-01T12:00:00Z"}},
      {{"technician_id", 1}, {"punch_type", "CLOCK_IN"}, {"punched_at", "2026-06-01T13:00:00Z"}},
      {{"technician_id", 1}, {"punch_type", "clock_out"}, {"punched_at", "2026-06-01T17:30:59Z"}},
      {{"technician_id", 2}, {"punch_type", "clock_out"}, {"punched_at", "2026-06-01T17:00:00Z"}},
      {{"technician_id", 3}, {"punch_type", "clock_in"}, {"punched_at", "2026-06-01T08:00:00Z"}},
      {{"technician_id", 3}, {"punch_type", "clock_out"}, {"punched_at", "2026-06-02T09:00:00Z"}},
      {{"technician_id", nullptr}, {"punch_type", "clock_in"}, {"punched_at", "2026-06-01T08:00:00Z"}},
  }));
  EXPECT_EQ(hours, (std::map<std::int64_t, double>{{1, 8.5}})) << "unpaired and 25-hour pairs add nothing";

  // Technician 4 has 90 stored minutes plus 30 taken from start and end times, so 2.0 hours. A
  // zero duration without times, or a start without an end, leaves technician 5 out of the map.
  const auto sessions = crmSessionHours(rows({
      {{"technician_id", 4}, {"duration_minutes", 90}},
      {{"technician_id", 4}, {"start_time", "2026-06-01T08:00:00Z"}, {"end_time", "2026-06-01T08:30:00Z"}},
      {{"technician_id", 5}, {"duration_minutes", 0}},
      {{"technician_id", 5}, {"start_time", "2026-06-01T08:00:00Z"}},
  }));
  EXPECT_EQ(sessions, (std::map<std::int64_t, double>{{4, 2.0}}));

  const base::DateTime now = base::DateTime::utc(2026, 6, 30);
  // Ninety days at 8 hours each give 720, the capacity used in the share checks below.
  EXPECT_EQ(crmCapacityHours(now.subtract(std::chrono::hours(24 * 90)), now), 720);
  EXPECT_EQ(crmCapacityHours(now, now), 8) << "at least one day";
  // 360 / 720 is 0.5, while 1800 / 720 would be 2.5 and is held at the upper limit of 2.
  for (const auto& [h, pct] : std::vector<std::pair<double, double>>{{360, 0.5}, {1800, 2}, {0, 0}})
    EXPECT_EQ((TechUtilization{"T", h, 720}).pct(), pct) << h;
  // Zero capacity has to give 0, not the infinity that 5 / 0 would produce in floating point.
  EXPECT_EQ((TechUtilization{"T", 5, 0}).pct(), 0);
}

}  // namespace
}  // namespace app
