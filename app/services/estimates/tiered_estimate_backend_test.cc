// Tiered estimates against the local backend: the row and its lines in their bands, written in one
// transaction, numbered as any estimate, and edited afterwards without losing the tiers.
#include "app/services/estimates/tiered_estimate_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/estimates/estimate_service.h"
#include "app/services/testing/owner_backend_test.h"

namespace app {
namespace {

using supabase::testing::wait;

// The tier key is left unset: on creation the service fills it from the map key, while the editing
// test sets it by hand.
DocumentLineInput line(std::string description, double quantity, double price) {
  DocumentLineInput l;
  l.description = std::move(description);
  l.quantity = Money::fromDouble(quantity);
  l.unitPrice = Money::fromDouble(price);
  return l;
}

TierItems tier(std::initializer_list<DocumentLineInput> lines) { return TierItems{lines}; }

// A std::map iterates its keys alphabetically (best, better, good), so the good, better, best
// order expected in the stored marker has to come from the encoder, not from this map.
const std::map<std::string, std::string> kNames{
    {"good", "Good"}, {"better", "Better"}, {"best", "Best"}};

// Estimates are created through the real service, then read back with plain SQL, so the checks see
// the stored rows rather than what the service returned.
class TieredEstimateBackendTest : public testing::OwnerBackendTest {
 protected:
  TieredEstimateBackendTest()
      : OwnerBackendTest({.tag = "tiered", .organization = "Tiers", .client = "Dana"}) {}

  // Waits for the save to finish; an error in it is thrown from here, which failureOf relies on.
  std::int64_t create(std::map<EstimateTier, TierItems> lines,
                      std::optional<std::string> notes = std::nullopt,
                      std::optional<std::int64_t> jobId = std::nullopt,
                      std::optional<base::DateTime> validUntil = std::nullopt,
                      std::map<std::string, std::string> names = kNames) {
    return wait(TieredEstimateService::instance().createTieredEstimate(
        client_, jobId, std::move(notes), std::move(names), std::move(lines), validUntil));
  }
  // Turns a failed creation into its message. The "<no failure>" text makes an unexpected success
  // show up in the comparison.
  std::string failureOf(std::map<EstimateTier, TierItems> lines,
                        std::optional<std::int64_t> jobId = std::nullopt) {
    try {
      create(std::move(lines), std::nullopt, jobId);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "<no failure>";
  }
  // Reading the whole row as one JSON object keeps the column types: empty columns arrive as null
  // and numbers as numbers, so tests can compare them without parsing text.
  base::Json estimate(std::int64_t id) {
    return base::Json::parse(value(
        "select to_jsonb(e)::text from public.estimates e where id = $1::bigint",
        {std::to_string(id)}));
  }
  // "description|sort_order|tier_key" per line, in sort order.
  std::vector<std::string> items(std::int64_t id) {
    std::vector<std::string> out;
    // In SQL, joining text with a null gives null, so without coalesce a line lacking a tier would
    // lose its whole entry. The id settles the order of lines with equal sort orders.
    for (const auto& r : sql("select description || '|' || sort_order || '|' || "
                             "coalesce(tier_key, '-') as l from public.estimate_items "
                             "where estimate_id = $1::bigint order by sort_order, id",
                             {std::to_string(id)}))
      out.push_back(r.at("l"));
    return out;
  }
  // Counts this organization's rows only, so estimates of others in the database don't disturb the
  // result.
  std::string estimateCount() {
    return value("select count(*)::text from public.estimates where organization_id = $1::uuid",
                 {org_});
  }
  // The marker's JSON object, read back by the database's own parser.
  base::Json markerOf(const std::string& notes) {
    // The marker "__TIERS__:" is 10 characters long, so the JSON starts at character 11. Cutting
    // at the first line feed is sound because JSON writes a line feed inside a string as an
    // escape.
    return base::Json::parse(value(
        "select split_part(substr($1, 11), E'\\n', 1)::jsonb::text", {notes}));
  }
};

TEST_F(TieredEstimateBackendTest, OnlyGoodFilledStoresItsLinesAllNamesAndItsTotal) {
  const std::int64_t id = create({{EstimateTier::good, tier({line("Tune-up", 2, 45.5),
                                                             line("Filter", 1, 12.25)})}});
  const base::Json row = estimate(id);
  // 2 × 45.50 + 1 × 12.25 = 103.25.
  EXPECT_EQ(row.at("amount"), 103.25);
  EXPECT_EQ(row.at("status"), "draft");
  EXPECT_EQ(row.at("notes"),
            R"(__TIERS__:{"names":{"good":"Good","better":"Better","best":"Best"},"selected":null})");
  EXPECT_TRUE(row.at("job_id").is_null());
  EXPECT_TRUE(row.at("valid_until").is_null());
  EXPECT_TRUE(row.at("title").is_null());
  EXPECT_TRUE(row.at("description").is_null());
  EXPECT_EQ(row.at("user_id"), ownerId_);
  EXPECT_EQ(row.at("client_id"), client_);
  EXPECT_EQ(items(id), (std::vector<std::string>{"Tune-up|0|good", "Filter|1|good"}));
  // The first of the organization: sequence 0001 of this year.
  EXPECT_EQ(row.at("estimate_number"),
            "EST-" + std::to_string(base::DateTime::now().year()) + "-0001");
}

TEST_F(TieredEstimateBackendTest, EachTierCountsFromItsBandAndEveryLineNamesItsTier) {
  const std::int64_t jobId = std::stoll(value(
      "insert into public.jobs (organization_id, job_id, client_id, title, status) "
      "values ($1::uuid, 'JOB-T1', $2::bigint, 'Roof', 'estimate') returning id::text",
      {org_, std::to_string(client_)}));
  const std::int64_t id = create({{EstimateTier::good, tier({line("g1", 1, 10), line("g2", 1, 10),
                                                             line("g3", 1, 10)})},
                                  {EstimateTier::better, tier({line("b1", 1, 20), line("b2", 2, 5)})},
                                  {EstimateTier::best, tier({line("x1", 1, 99)})}},
                                 "Line one\nLine two", jobId, base::DateTime::local(2027, 3, 7, 23, 30));
  EXPECT_EQ(items(id), (std::vector<std::string>{"g1|0|good", "g2|1|good", "g3|2|good",
                                                 "b1|100|better", "b2|101|better", "x1|200|best"}));
  const base::Json row = estimate(id);
  // Only good counts: 3 × 10 = 30. Better (20 + 2 × 5) and best (99) are stored but add nothing.
  EXPECT_EQ(row.at("amount"), 30);
  EXPECT_EQ(row.at("job_id"), jobId);
  // The time is late in the evening on purpose: the stored day must be the local one, and a
  // conversion to UTC would give 8 March in zones west of it.
  EXPECT_EQ(row.at("valid_until"), "2027-03-07");
  EXPECT_TRUE(row.at("notes").get<std::string>().ends_with("}\nLine one\nLine two"));
}

// Without a good tier the amount is zero, not null, and the best tier still starts at 200 although
// the bands below it are empty.
TEST_F(TieredEstimateBackendTest, NoGoodTierMeansNoAmount) {
  const std::int64_t id = create({{EstimateTier::best, tier({line("only best", 1, 500)})}});
  EXPECT_EQ(estimate(id).at("amount"), 0);
  EXPECT_EQ(items(id), std::vector<std::string>{"only best|200|best"});
}

TEST_F(TieredEstimateBackendTest, AFailureInsideTheSaveLeavesNoEstimate) {
  // A line the database refuses part-way through the item inserts.
  sql("create or replace function public.tier64_refuse_boom() returns trigger language plpgsql "
      "as $$ begin if new.description = 'boom' then raise exception 'refused boom'; end if; "
      "return new; end $$");
  sql("create trigger tier64_refuse_boom before insert on public.estimate_items for each row "
      "execute function public.tier64_refuse_boom()");
  const std::string failure =
      failureOf({{EstimateTier::good, tier({line("fine", 1, 1), line("boom", 1, 1)})}});
  // The trigger sits on the whole table, not on one organization's rows, so it goes as soon as the
  // failure is caught; otherwise any later line named "boom" would be refused too.
  sql("drop trigger tier64_refuse_boom on public.estimate_items");
  EXPECT_NE(failure.find("refused boom"), std::string::npos) << failure;
  EXPECT_EQ(estimateCount(), "0");
  // Checked apart from the estimates, because lines left without their estimate would not show in
  // that count.
  EXPECT_EQ(value("select count(*)::text from public.estimate_items where organization_id = "
                  "$1::uuid",
                  {org_}),
            "0");
  // Saving again makes the one estimate, numbered as the first.
  const std::int64_t id = create({{EstimateTier::good, tier({line("fine", 1, 1)})}});
  EXPECT_EQ(estimateCount(), "1");
  EXPECT_TRUE(estimate(id).at("estimate_number").get<std::string>().ends_with("-0001"));
}

TEST_F(TieredEstimateBackendTest, RefusalsBeforeAnythingIsWritten) {
  TierItems full;
  // Lines l0 to l100 are one more than a band holds: in better the last would get 100 + 100 = 200,
  // the first sort order of best.
  for (int i = 0; i < 101; ++i) full.lines.push_back(line("l" + std::to_string(i), 1, 1));
  EXPECT_EQ(failureOf({{EstimateTier::better, full}}), "A tier holds at most 100 lines.");
  // One statement makes another organization and a job in it, so the job id exists but does not
  // belong to the organization under test.
  const std::int64_t foreignJob = std::stoll(value(
      "with o as (insert into public.organizations (name) values ('Elsewhere') returning id) "
      "insert into public.jobs (organization_id, job_id, title) select id, 'JOB-X', 'x' from o "
      "returning id::text"));
  EXPECT_NE(failureOf({{EstimateTier::good, tier({line("a", 1, 1)})}}, foreignJob)
                .find("is not one of this organization's jobs"),
            std::string::npos);
  EXPECT_EQ(estimateCount(), "0");
  // A hundred lines fit the band exactly.
  full.lines.pop_back();
  const std::int64_t id = create({{EstimateTier::better, full}});
  // The hundredth line gets 100 + 99 = 199, the last place before best begins.
  EXPECT_EQ(items(id).back(), "l99|199|better");
}

TEST_F(TieredEstimateBackendTest, TheNumberFollowsTheLargestIdWithAllItsDigits) {
  // The row is numbered 'OLD', so the next number can only come from its id. The random part keeps
  // repeated runs on one database from easily meeting the same id.
  const std::string big = value(
      "insert into public.estimates (id, organization_id, amount, estimate_number) values "
      "(900000000000 + (random() * 1e9)::bigint, $1::uuid, 0, 'OLD') returning id::text",
      {org_});
  const std::int64_t id = create({{EstimateTier::good, tier({line("a", 1, 1)})}});
  // Four digits are a minimum width, not a limit: after id 900000000005 the number ends in
  // 900000000006, uncut.
  EXPECT_EQ(estimate(id).at("estimate_number"),
            "EST-" + std::to_string(base::DateTime::now().year()) + "-" +
                std::to_string(std::stoll(big) + 1));
}

TEST_F(TieredEstimateBackendTest, HostileNamesAndNotesReadBackExactly) {
  // Quotes, a backslash and a control character all need escaping in JSON, and the long runs
  // around them show that nothing is shortened.
  const std::string longName = std::string(240, 'q') + "\"quoted\" \\ back\x02" + std::string(248, 'z');
  // These notes begin with the marker themselves and contain a line feed, so decoding must remove
  // the first line only, and only once.
  const std::string notes = "__TIERS__:{\"names\":{}}\nsecond \"line\"";
  const std::int64_t id = create({{EstimateTier::good, tier({line("a", 1, 1)})}}, notes,
                                 std::nullopt, std::nullopt,
                                 {{"good", longName}, {"better", "B"}, {"best", "C"}});
  const std::string stored = estimate(id).at("notes");
  ASSERT_TRUE(TierMeta::isTiered(stored));
  EXPECT_EQ(TierMeta::customerNotes(stored), notes);
  // A second parser, the database's, must accept the marker too, so the escaping is not merely
  // checked against the code that wrote it.
  const base::Json marker = markerOf(stored);
  EXPECT_EQ(marker.at("names").at("good"), longName);
  EXPECT_EQ(marker.at("names").at("best"), "C");
  EXPECT_TRUE(marker.at("selected").is_null());
}

TEST_F(TieredEstimateBackendTest, EditedAsAnyEstimateItKeepsMarkerBandsAndAmount) {
  const std::int64_t id =
      create({{EstimateTier::good, tier({line("g1", 1, 100)})},
              {EstimateTier::better, tier({line("b1", 1, 150), line("b2", 1, 50)})}},
             "Back gate");
  const std::string marker = estimate(id).at("notes");
  auto& service = EstimateService::instance();
  // As the editor hands them over: stored lines with their tier, a new line in good.
  std::vector<DocumentLineInput> edited;
  // The update takes one flat list of lines, so each stored line must carry its tier key along to
  // stay in its tier.
  const auto stored = wait(service.getItemsForEstimate(id));
  for (const auto& row : stored) {
    DocumentLineInput l = line(row.description(), 1, row.unitPrice());
    l.tierKey = row.tierKey();
    edited.push_back(std::move(l));
  }
  DocumentLineInput added = line("g2 new", 2, 10);
  added.tierKey = "good";
  // Appended after the better lines, yet expected at sort order 1: the tier key, not the place in
  // the list, decides the band, and lines are counted afresh within each tier.
  edited.push_back(added);
  wait(service.updateEstimate(id, client_, edited, marker, std::nullopt, std::nullopt,
                              std::nullopt, std::nullopt, std::nullopt, "none", 0, 0,
                              std::nullopt));
  const base::Json row = estimate(id);
  EXPECT_EQ(row.at("notes"), marker);
  // No description was passed, so it is taken from the notes without their marker line.
  EXPECT_EQ(row.at("description"), "Back gate");
  // Good is now 100 + 2 × 10 = 120; the 200 in better stays out, just as on creation.
  EXPECT_EQ(row.at("amount"), 120);
  EXPECT_EQ(items(id), (std::vector<std::string>{"g1|0|good", "g2 new|1|good", "b1|100|better",
                                                 "b2|101|better"}));
  // The linked job reads the customer's notes, not the marker.
  const auto job = wait(service.ensureLinkedEstimateJob(id));
  // Stops the test here when there is no job, since the next check dereferences it.
  ASSERT_TRUE(job);
  EXPECT_EQ(value("select description from public.jobs where id = $1::bigint",
                  {std::to_string(job->jobRowId)}),
            "Back gate");
}

}  // namespace
}  // namespace app
