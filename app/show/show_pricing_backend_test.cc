// Storefront pricing against the local backend: the procedures' pricing rules, repricing and
// publishing, the membership and ownership checks, and the service's reads and writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>

#include "app/services/testing/proxied_owner_backend_test.h"
#include "app/show/show_pricing_service.h"
#include "base/future.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

ShowPricingService& pricing() {
  return ShowPricingService::instance();
}

// The search resumes after the inserted text, so a replacement that itself contains `from` is not
// replaced again. `from` must not be empty, because an empty text is found at every position and
// the loop would not end.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// The helpers write parts, rules and markups straight into the tables, so a test can set up states
// without going through the service it is testing. The proxy between service and backend records
// the requests, which lets tests look at what was sent or that nothing was.
class ShowPricingBackendTest : public testing::ProxiedOwnerBackendTest {
 protected:
  ShowPricingBackendTest()
      : ProxiedOwnerBackendTest({.tag = "pricing", .otherOrganization = true}) {}

  // Inserts a part for either organization and returns its id as text. In a jsonb concatenation
  // the right side wins, so `fields` can replace the lifecycle status but not the id or the
  // timestamps. Columns that are not named become null instead of taking their table defaults,
  // which is why the id is drawn from the sequence by hand.
  std::string part(const std::string& org, Json fields) {
    fields["organization_id"] = org;
    if (!fields.contains("is_active")) fields["is_active"] = true;
    return value(
        "insert into public.parts select * from jsonb_populate_record(null::public.parts, "
        "jsonb_build_object('lifecycle_status', 'active') || $1::jsonb || jsonb_build_object('id', "
        "nextval(pg_get_serial_sequence('public.parts', "
        "'id')), 'created_at', now(), 'updated_at', now())) returning id::text",
        {fields.dump()});
  }
  // The same insert for the test's own organization, with the id as the number that the service's
  // methods take.
  std::int64_t partId(Json fields) { return std::stoll(part(org_, std::move(fields))); }
  // Here the given fields stand on the right and replace any default, including `updated_at`,
  // which the tie case needs to make one rule older. A field given as null replaces its default
  // too.
  void rule(Json fields) {
    fields["organization_id"] = org_;
    sql("insert into public.show_pricing_rules select * from jsonb_populate_record("
        "null::public.show_pricing_rules, jsonb_build_object('id', gen_random_uuid(), "
        "'scope', 'default', 'markup_percent', 0, 'rounding', 'none', "
        "'prefer_catalog_price', true, 'market_strategy', 'ignore', 'market_delta_percent', 0, "
        "'active', true, 'created_at', now(), 'updated_at', now()) || $1::jsonb)",
        {fields.dump()});
  }
  // An empty text becomes null, meaning that the organization has no markup of its own.
  void companyMarkup(const std::string& percent) {
    sql("update public.organizations set default_markup_percent = nullif($2, '')::float8 "
        "where id = $1::uuid",
        {org_, percent});
  }
  std::size_t requests() { return proxy_->seen().size(); }
  // Counts listings whether they are published or drafts.
  int listings(std::int64_t part) {
    return std::stoi(value("select count(*)::text from public.show_machines where part_id = $1",
                           {std::to_string(part)}));
  }
};

// Each case prices a new part through the service and checks both the cents and the basis, because
// different paths can reach the same price: 1500 appears for a plain markup and for a market cap
// that did not apply.
TEST_F(ShowPricingBackendTest, QuotesFollowTheRules) {
  // One supplier serves all cases. Each part is linked to it below, so a supplier rule can match
  // any of them.
  const std::string supplier = value(
      "insert into public.supplier (organization_id, supplier_name) values ($1::uuid, 'S') "
      "returning id::text",
      {org_});
  struct Case {
    const char* what;
    Json part;
    // "{part}" and "{supplier}" stand for ids known only when the case runs. The precedence cases
    // list rules from narrow to wide with rising markups, so the cents tell which rule won: 1100
    // on a cost of 10 can only be the 10% rule for the one part.
    std::vector<Json> rules;
    // Only prices up to 90 days old should count, and the lowest of them is used. With 12 and 14
    // on record, a cap brings 15.00 down to 12.00; a price of 12 from 91 days ago changes nothing.
    std::vector<std::pair<double, int>> market;  // price, days ago
    // A 25% margin floor on cost 10 is 10 / 0.75 = 13.333, which goes up to 1334 so that the
    // margin is not undershot. Endings also go up: 10.64 plus 50% is 15.96, already past 15.95, so
    // it becomes 16.95, and 15.006 in whole dollars becomes 16.00.
    std::int64_t cents;
    // Names the step that set the price before the floor. Matching a market price of 11 is lifted
    // to 13.34 by the floor, yet the basis stays "market_match".
    std::string basis;
  } cases[] = {
      {"50% on $10", {{"cost", 10}}, {{{"markup_percent", 50}}}, {}, 1500, "markup"},
      {"one part beats a supplier",
       {{"cost", 10}, {"part_type", "fitting"}},
       {{{"scope", "part"}, {"match_value", "{part}"}, {"markup_percent", 10}},
        {{"scope", "supplier"}, {"match_value", "{supplier}"}, {"markup_percent", 20}},
        {{"scope", "part_type"}, {"match_value", "fitting"}, {"markup_percent", 30}},
        {{"scope", "category"}, {"match_value", "fitting"}, {"markup_percent", 40}},
        {{"markup_percent", 50}}},
       {},
       1100,
       "markup"},
      {"a supplier beats a part type",
       {{"cost", 10}, {"part_type", "fitting"}},
       {{{"scope", "supplier"}, {"match_value", " {supplier} "}, {"markup_percent", 20}},
        {{"scope", "part_type"}, {"match_value", "fitting"}, {"markup_percent", 30}},
        {{"markup_percent", 50}}},
       {},
       1200,
       "markup"},
      {"a part type beats a category",
       {{"cost", 10}, {"part_type", "Fitting"}},
       {{{"scope", "category"}, {"match_value", "fitting"}, {"markup_percent", 40}},
        {{"scope", "part_type"}, {"match_value", "fitting "}, {"markup_percent", 30}}},
       {},
       1300,
       "markup"},
      {"a category beats the fallback",
       {{"cost", 10}, {"part_type", "fitting"}},
       {{{"scope", "category"}, {"match_value", "fitting"}, {"markup_percent", 40}},
        {{"markup_percent", 50}}},
       {},
       1400,
       "markup"},
      {"a tie goes to the newest rule",
       {{"cost", 10}, {"part_type", "fitting"}},
       {{{"scope", "part_type"}, {"match_value", "fitting"}, {"markup_percent", 70}},
        {{"scope", "part_type"},
         {"match_value", "fitting"},
         {"markup_percent", 30},
         {"updated_at", "2020-01-01T00:00:00Z"}}},
       {},
       1700,
       "markup"},
      {"no rule uses the company markup", {{"cost", 10}}, {}, {}, 1350, "markup"},
      {"a rule for another part type does not match",
       {{"cost", 10}, {"part_type", "hose"}},
       {{{"scope", "part_type"}, {"match_value", "fitting"}, {"markup_percent", 70}}},
       {},
       1350,
       "markup"},
      {"a hand-set price is kept", {{"cost", 10}, {"price", 25}}, {}, {}, 2500, "catalog"},
      {"a rule keeping catalog prices",
       {{"cost", 10}, {"price", 25}},
       {{{"markup_percent", 50}}},
       {},
       2500,
       "catalog"},
      {"a rule that says otherwise",
       {{"cost", 10}, {"price", 25}},
       {{{"markup_percent", 50}, {"prefer_catalog_price", false}}},
       {},
       1500,
       "markup"},
      {"a rule that is off",
       {{"cost", 10}},
       {{{"markup_percent", 50}, {"active", false}}},
       {},
       1350,
       "markup"},
      {"floor 25% on cost 10",
       {{"cost", 10}},
       {{{"markup_percent", 10}, {"min_margin_percent", 25}}},
       {},
       1334,
       "markup"},
      {"capped at the market",
       {{"cost", 10}},
       {{{"markup_percent", 50}, {"market_strategy", "cap_at_market"}}},
       {{12, 1}, {14, 2}},
       1200,
       "market_cap"},
      {"under the market stays",
       {{"cost", 10}},
       {{{"markup_percent", 50}, {"market_strategy", "cap_at_market"}}},
       {{20, 1}},
       1500,
       "markup"},
      {"matched to the market",
       {{"cost", 10}},
       {{{"markup_percent", 50}, {"market_strategy", "match_market"}}},
       {{20, 1}},
       2000,
       "market_match"},
      {"undercut by 5%",
       {{"cost", 10}},
       {{{"markup_percent", 50},
         {"market_strategy", "undercut_market"},
         {"market_delta_percent", 5}}},
       {{20, 1}, {12, 91}},
       1900,
       "market_undercut"},
      {"a 91-day-old price is ignored",
       {{"cost", 10}},
       {{{"markup_percent", 50}, {"market_strategy", "cap_at_market"}}},
       {{12, 91}},
       1500,
       "markup"},
      {"the floor holds under the market",
       {{"cost", 10}},
       {{{"markup_percent", 50}, {"market_strategy", "match_market"}, {"min_margin_percent", 25}}},
       {{11, 1}},
       1334,
       "market_match"},
      {"end in .99",
       {{"cost", 10}},
       {{{"markup_percent", 50}, {"rounding", "ends_99"}}},
       {},
       1599,
       "markup"},
      {"end in .95",
       {{"cost", 10.64}},
       {{{"markup_percent", 50}, {"rounding", "ends_95"}}},
       {},
       1695,
       "markup"},
      {"whole dollars",
       {{"cost", 10.004}},
       {{{"markup_percent", 50}, {"rounding", "whole"}}},
       {},
       1600,
       "markup"},
      {"no rounding", {{"cost", 10.004}}, {{{"markup_percent", 50}}}, {}, 1501, "markup"},
      {"no cost and no price", {{"part_number", "X"}}, {{{"markup_percent", 50}}}, {}, 0, "markup"},
  };
  // Cases in which no rule applies fall back to this: cost 10 plus 35% is 1350.
  companyMarkup("35");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rules belong to the organization and would carry over into the next case. Market prices hang
    // on the part, and each case makes a new one, so they need no clearing.
    sql("delete from public.show_pricing_rules where organization_id = $1::uuid", {org_});
    const std::int64_t id = partId(c.part);
    sql("insert into public.part_suppliers (organization_id, part_id, supplier_id) values "
        "($1::uuid, $2, $3)",
        {org_, std::to_string(id), supplier});
    // The placeholders are replaced in the dumped text, inside their quotes, so the match value
    // stays a JSON string even for a numeric part id.
    for (const Json& r : c.rules)
      rule(Json::parse(
          replaceAll(replaceAll(r.dump(), "{part}", std::to_string(id)), "{supplier}", supplier)));
    for (const auto& [price, days] : c.market)
      sql("insert into public.part_market_prices (organization_id, part_id, price, seen_at) "
          "values ($1::uuid, $2, $3::float8, now() - make_interval(days => $4::int))",
          {org_, std::to_string(id), std::to_string(price), std::to_string(days)});
    const auto quote = wait(pricing().previewPrice(id));
    // A missing quote ends the whole test here, since the next lines dereference it.
    ASSERT_TRUE(quote);
    EXPECT_EQ(quote->priceCents, c.cents);
    EXPECT_EQ(quote->basis, c.basis);
  }
}

// Follows two listings through publishing, repricing and publishing again. One part has a cost
// from the start; the other gets its cost only halfway, which takes it from a draft to a published
// listing.
TEST_F(ShowPricingBackendTest, RepriceAndPublishCountWhatChanged) {
  // Without a company markup, the 50% rule below is the only source of a markup.
  companyMarkup("");
  const std::int64_t priced = partId({{"cost", 10}, {"part_number", "P-1"}});
  const std::int64_t bare = partId({{"part_number", "P-2"}, {"description", "Bare"}});
  rule({{"markup_percent", 50}});

  auto first = wait(pricing().publishParts({priced, bare}, true, true));
  // The part without a price counts twice, once as created and once as needing a price, so the
  // three numbers do not add up to the number of parts.
  EXPECT_EQ((std::array{first.created, first.updated, first.needsPrice}), (std::array{2, 0, 1}));
  // Values come back as text, hence "t" and "1500" instead of true and 1500.
  EXPECT_EQ(sql("select published, buyable, base_price_cents, stock_policy, product_kind from "
                "public.show_machines where part_id = $1",
                {std::to_string(priced)})[0],
            (Json{{"published", "t"},
                  {"buyable", "t"},
                  {"base_price_cents", "1500"},
                  {"stock_policy", "in_stock_only"},
                  {"product_kind", "part"}}));
  EXPECT_EQ(value("select published::text from public.show_machines where part_id = $1",
                  {std::to_string(bare)}),
            "false")
      << "a listing without a price stays a draft";
  // The draft is included: the set holds parts that have a listing, even one that is not
  // published.
  EXPECT_EQ(wait(pricing().publishedPartIds()), (std::set<std::int64_t>{priced, bare}));

  // Nothing has changed since publishing. The count covers prices that moved, not listings looked
  // at.
  EXPECT_EQ(wait(pricing().repriceCatalog()), 0);
  sql("update public.show_pricing_rules set markup_percent = 60 where organization_id = $1::uuid",
      {org_});
  sql("update public.parts set cost = 20 where id = $1", {std::to_string(bare)});
  // Both prices move: the first from 15.00 to 16.00, the second from nothing to 20 plus 60%, which
  // is 32.00. The repeated call must then find nothing left to do.
  EXPECT_EQ(wait(pricing().repriceCatalog()), 2);
  EXPECT_EQ(wait(pricing().repriceCatalog()), 0);
  EXPECT_EQ(value("select base_price_cents::text from public.show_machines where part_id = $1",
                  {std::to_string(bare)}),
            "3200");

  // The same parts in the other order. The listings exist by now, so both are updated, and the
  // former draft has a price and can go out.
  auto again = wait(pricing().publishParts({bare, priced}, true, false));
  EXPECT_EQ((std::array{again.created, again.updated, again.needsPrice}), (std::array{0, 2, 0}));
  EXPECT_EQ(value("select published::text from public.show_machines where part_id = $1",
                  {std::to_string(bare)}),
            "true");
}

// Two overlapping calls for the same five parts must neither fail nor create a second listing for
// a part.
TEST_F(ShowPricingBackendTest, TwoPublishesAtOnceMakeOneListingPerPart) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(partId({{"cost", 10 + i}}));
  auto a = pricing().publishParts(ids, true, true);
  // The ids go in reverse, so the two calls meet the parts in opposite orders. If each took its
  // row locks in the order given, they could end up waiting for each other.
  auto b = pricing().publishParts({ids.rbegin(), ids.rend()}, false, false);
  // Waiting starts only after both calls have been made; waiting for the first before making the
  // second would remove the overlap.
  const auto ra = wait(std::move(a));
  const auto rb = wait(std::move(b));
  // Which call creates a given listing is left open, so only the sums are fixed: each part is
  // created once and updated once.
  EXPECT_EQ(ra.created + rb.created, 5);
  EXPECT_EQ(ra.updated + rb.updated, 5);
  for (std::int64_t id : ids) EXPECT_EQ(listings(id), 1) << id;
}

// Separates two refusals: naming an organization the user does not belong to, and naming the
// user's own organization with a part from elsewhere.
TEST_F(ShowPricingBackendTest, AnotherOrganizationsIdsAndPartsAreRefused) {
  const std::int64_t mine = partId({{"cost", 10}});
  const std::string theirs = part(otherOrg_, {{"cost", 10}});
  // Calls the procedures directly, because the service's methods take no organization id and could
  // not send a foreign one. It returns a callable for expectFailure to run, and that callable
  // holds copies because it outlives the parameters here.
  auto rpc = [](const std::string& name, Json params) {
    return [name, params] { wait(SupaLoom::client()->rpc(name, params)); };
  };
  expectFailure(rpc("show_price_for_part", {{"p_organization_id", otherOrg_}, {"p_part_id", mine}}),
                "Not a member");
  // The organization is the user's own, so the membership check passes and the refusal has to come
  // from the check on the part.
  expectFailure(
      rpc("show_price_for_part", {{"p_organization_id", org_}, {"p_part_id", std::stoll(theirs)}}),
      "not in this organization");
  expectFailure(rpc("reprice_show_catalog", {{"p_organization_id", otherOrg_}}), "Not a member");
  expectFailure(
      [&] {
        wait(pricing().publishParts({mine, std::stoll(theirs)}, true, true));
      },
      "not all in one organization");
  // Another organization's part is refused as one that does not exist.
  for (const std::int64_t id : {std::int64_t{std::stoll(theirs)}, std::int64_t{999999999}})
    expectFailure([&] { wait(pricing().publishParts({id}, true, true)); },
                  "These parts are not all in one organization");
  expectFailure(
      [&] {
        wait(pricing().publishParts({mine, 999999999}, true, true));
      },
      "not all in one organization");
  // This part was valid in both mixed lists. Zero listings shows that a refused call leaves
  // nothing behind, not even for the parts it could have published.
  EXPECT_EQ(listings(mine), 0);
  EXPECT_EQ(listings(std::stoll(theirs)), 0);
}

TEST_F(ShowPricingBackendTest, RulesSaveListAndDelete) {
  wait(pricing().saveRule(
      {.name = "Fittings", .scope = "part_type", .matchValue = "fitting", .markupPercent = 60}));
  wait(pricing().saveRule({.scope = "default", .markupPercent = 40}));
  // Written straight to the table with a null match value, to check where such a rule lands in the
  // list.
  rule({{"scope", "part_type"}, {"match_value", nullptr}});
  auto rules = wait(pricing().listRules());
  ASSERT_EQ(rules.size(), 3u);
  // Scope descending, then match value descending with empty values first.
  EXPECT_EQ(rules[0].matchValue, std::nullopt);
  EXPECT_EQ(rules[1].matchValue, "fitting");
  EXPECT_EQ(rules[2].scope, "default");
  EXPECT_EQ(value("select count(*)::text from public.show_pricing_rules where organization_id = "
                  "$1::uuid and updated_at > now() - interval '1 minute'",
                  {org_}),
            "3");
  // The copy carries the id of the stored rule, so saving it sends an update instead of adding a
  // fourth rule.
  ShowPricingRule edited = rules[1];
  edited.markupPercent = 65;
  edited.active = false;
  wait(pricing().saveRule(edited));
  // Kept in a variable so that the iterators below belong to one container and stay valid while
  // `last` is used.
  const auto seen = proxy_->seen();
  // Searched from the end, to find the latest update.
  auto last =
      std::find_if(seen.rbegin(), seen.rend(), [](const auto& r) { return r.method == "PATCH"; });
  ASSERT_NE(last, seen.rend());
  // An edit leaves the organization out of its body, so saving a rule cannot move it to another
  // one.
  EXPECT_EQ(last->body.find("organization_id"), std::string::npos) << last->body;
  EXPECT_NE(last->body.find("Z\""), std::string::npos) << "updated_at goes as UTC: " << last->body;
  rules = wait(pricing().listRules());
  // The index still holds, because the edit changed neither the scope nor the match value that the
  // list is sorted by.
  EXPECT_EQ(rules[1].markupPercent, 65);
  EXPECT_FALSE(rules[1].active);
  wait(pricing().deleteRule(rules[1].id));
  EXPECT_EQ(wait(pricing().listRules()).size(), 2u);
}

// A markup has to stay above -100 and a market delta within 0 to 100. At -99.5 half a percent of
// the cost is left, so it is saved; at -100 nothing is left, and a delta of 101 would put the
// price below zero.
TEST_F(ShowPricingBackendTest, RulesThatPriceBelowZeroAreRefused) {
  struct Case {
    double markup, delta;
    bool saved;
  } cases[] = {{-100, 0, false}, {-150, 0, false}, {-99.5, 0, true},
               {10, 101, false}, {10, -1, false},  {10, 100, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.markup) + " / " + std::to_string(c.delta));
    sql("delete from public.show_pricing_rules where organization_id = $1::uuid", {org_});
    const ShowPricingRule rule{.markupPercent = c.markup,
                               .marketStrategy = "undercut_market",
                               .marketDeltaPercent = c.delta};
    // The word "check" in the expected message shows that the database's constraint turned the
    // rule down.
    if (c.saved)
      wait(pricing().saveRule(rule));
    else
      expectFailure([&] { wait(pricing().saveRule(rule)); }, "check");
    // Looks at the stored rules as well, so a refusal that still left a row would be noticed.
    EXPECT_EQ(wait(pricing().listRules()).size(), c.saved ? 1u : 0u);
  }
}

// " fitting" and "fitting" become one entry, and empty or absent types are left out. In byte order
// capitals come before small letters, so "Hose" precedes "bolt".
TEST_F(ShowPricingBackendTest, PartTypesAreTrimmedUniqueAndInByteOrder) {
  for (const char* t : {"fitting", " fitting", "", "Hose", "bolt"}) partId({{"part_type", t}});
  partId({{"part_number", "no type"}});
  part(otherOrg_, {{"part_type", "theirs"}});
  EXPECT_EQ(wait(pricing().partTypes()), (std::vector<std::string>{"Hose", "bolt", "fitting"}));
}

// Percent signs, underscores, backslashes, asterisks, commas, parentheses and quotes have a
// meaning in SQL patterns or in the REST filter syntax, and here each must match only itself. Most
// have a decoy: "a_b" must find "A_B" but not "AXB", which also shows that letter case is ignored.
TEST_F(ShowPricingBackendTest, PartSearchesMatchTheTextAsTyped) {
  for (const char* number :
       {"50% off", "5000", "A,B", "A_B", "A*B", "AXB", "back\\slash", "backslash", "(x)",
        "say \"hi\""})
    partId({{"part_number", number}});
  // Found by its description alone, so the search "1,5" has to return part number "Z".
  partId({{"part_number", "Z"}, {"description", "fits 1,5 in"}});
  // Contains "50%" like the first part, but an inactive part must not be offered for publishing.
  partId({{"part_number", "50% inactive"}, {"is_active", false}});
  part(otherOrg_, {{"part_number", "50% theirs"}});
  struct Case {
    std::string search;
    std::vector<std::string> numbers;
  } cases[] = {
      {"50%", {"50% off"}}, {"a_b", {"A_B"}},
      {",", {"Z", "A,B"}},  {"k\\s", {"back\\slash"}},
      {"(x)", {"(x)"}},     {"\"hi\"", {"say \"hi\""}},
      {"1,5", {"Z"}},       {"a*b", {"A*B"}},
      {"*", {"A*B"}},       {"(x", {"(x)"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> numbers;
    const std::vector<Json> rows = wait(showReadPublishableParts({.search = c.search}));
    for (const Json& row : rows) numbers.push_back(row["part_number"].get<std::string>());
    // The lists are compared in order, so the case "," also checks that "Z" comes before "A,B".
    EXPECT_EQ(numbers, c.numbers) << c.search;
  }
  // An empty search returns the ten numbers from the loop and "Z". The inactive part and the other
  // organization's part stay out.
  EXPECT_EQ(wait(showReadPublishableParts({})).size(), 11u);
}

// With no organization selected, reads answer with an empty result, while saving a rule throws,
// because the caller would otherwise take the rule for stored.
TEST_F(ShowPricingBackendTest, WithoutAnOrganizationNothingIsAsked) {
  AuthService::instance().setOrganizationContext(std::nullopt);
  // Taken after the context is cleared, so requests made during setup do not count.
  const std::size_t before = requests();
  EXPECT_TRUE(wait(pricing().listRules()).empty());
  EXPECT_TRUE(wait(pricing().partTypes()).empty());
  EXPECT_TRUE(wait(pricing().publishedPartIds()).empty());
  EXPECT_FALSE(wait(pricing().previewPrice(1)));
  EXPECT_EQ(wait(pricing().repriceCatalog()), 0);
  expectFailure([] { wait(pricing().saveRule({.markupPercent = 10})); },
                "No organization selected");
  const auto none = wait(pricing().publishParts({}, true, true));
  EXPECT_EQ(none.created + none.updated + none.needsPrice, 0);
  // Proves that the answers above were given locally and did not come from a backend that found
  // nothing.
  EXPECT_EQ(requests(), before);
}

}  // namespace
}  // namespace app
