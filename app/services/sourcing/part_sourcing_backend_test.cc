// Part sourcing against the local backend: quotes read in one nested select, the asked order,
// where-used through sub-assemblies and cycles, exposure, organizations kept apart, and the
// duplicate scan's window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/services/sourcing/part_sourcing_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/services/testing/row_capped_test.h"

namespace app {
namespace {

using supabase::testing::wait;

// Adds short helpers for inserting parts, BOMs and lines to a fixture with two organizations, so a
// test can set up foreign rows beside its own. The tests then read through the real service.
class PartSourcingBackendTest : public testing::OwnerBackendTest {
 protected:
  PartSourcingBackendTest()
      : OwnerBackendTest({.tag = "sourcing", .organization = "Sourcing Co",
                          .otherOrganization = true}) {}

  // The statement must be an insert of one row without a returning clause, since that clause is
  // appended here to get the new id.
  std::int64_t id(const std::string& statement, const std::vector<std::string>& params) {
    return std::stoll(value(statement + " returning id::text", params));
  }
  // Without an organization argument the part belongs to the test's own one.
  std::int64_t part(const std::string& number, const std::string& lifecycle = "active",
                    const std::string& org = "") {
    return id("insert into public.parts (organization_id, part_number, lifecycle_status) "
              "values ($1::uuid, $2, $3)",
              {org.empty() ? org_ : org, number, lifecycle});
  }
  // The finished part links a BOM to the part it makes, which is how where-used can climb from a
  // part line to the BOM behind it. An absent id becomes SQL null before the cast to bigint, which
  // would otherwise fail.
  std::int64_t bom(const std::string& name, bool active = true,
                   std::optional<std::int64_t> finished = std::nullopt) {
    return id("insert into public.assembly_boms (organization_id, name, is_active, "
              "finished_part_id) values ($1::uuid, $2, $3::boolean, nullif($4, '')::bigint)",
              {org_, name, active ? "true" : "false", finished ? std::to_string(*finished) : ""});
  }
  // A line holds a part or a component BOM, according to which id is given. It never sets a part
  // number, so these lines can be found by id but not by number.
  void line(std::int64_t inBom, std::optional<std::int64_t> partId,
            std::optional<std::int64_t> component = std::nullopt, double qty = 1) {
    sql("insert into public.assembly_bom_lines (bom_id, part_id, component_bom_id, quantity) "
        "values ($1::bigint, nullif($2, '')::bigint, nullif($3, '')::bigint, $4::float8)",
        {std::to_string(inBom), partId ? std::to_string(*partId) : "",
         component ? std::to_string(*component) : "", std::to_string(qty)});
  }

  PartSourcingService& service = PartSourcingService::instance();
};

TEST_F(PartSourcingBackendTest, CompareReadsQuotesInTheAskedOrder) {
  // Made in the order 3, 9, 7, so the asked order 7, 3, 9 is neither the ids' order nor its reverse.
  const std::int64_t three = part("THREE");
  const std::int64_t nine = part("NINE");
  const std::int64_t seven = part("SEVEN");
  const std::int64_t foreign = part("THEIRS", "active", otherOrg_);
  const std::int64_t acme = id(
      "insert into public.supplier (organization_id, supplier_name) values ($1::uuid, 'Acme')",
      {org_});
  sql("insert into public.part_suppliers (organization_id, part_id, supplier_id, unit_price, "
      "price_break_qty, lead_time_days, price_quoted_at) values ($1::uuid, $2::bigint, "
      "$3::bigint, 9.75, 100, 4, current_date - 20)",
      {org_, std::to_string(three), std::to_string(acme)});

  // Asks for one part twice and for one of the other organization: the repeat is returned once, at
  // its first place, and the foreign part is dropped without an error.
  const auto parts = wait(service.compare({seven, three, foreign, nine, seven}));
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].id, seven);
  EXPECT_EQ(parts[1].id, three);
  EXPECT_EQ(parts[2].id, nine);
  ASSERT_TRUE(parts[1].bestQuote());
  EXPECT_EQ(parts[1].bestQuote()->supplierName, "Acme");
  EXPECT_EQ(parts[1].bestQuote()->priceBreakQty, 100);
  // The quote was dated 20 days back when inserted, which still counts as fresh.
  EXPECT_FALSE(parts[1].bestQuote()->isStale());
  // A part without quotes is still returned, with an empty list.
  EXPECT_TRUE(parts[0].quotes.empty());

  // A single foreign part reads as not found, the same as if it did not exist.
  EXPECT_EQ(wait(service.forPart(foreign)), std::nullopt);
  EXPECT_TRUE(wait(service.compare({})).empty());
}

// The valve sits directly in Manifold, and by number in Spares kit. From Manifold the climb goes
// to Hydraulics and Dump body, then to Loop kit, which holds Hydraulics and is held by it. The
// climb has to end there, with each BOM listed once.
TEST_F(PartSourcingBackendTest, WhereUsedClimbsEveryLevelAndEndsOnACycle) {
  const std::int64_t valve = part("VLV-9", "end_of_life");
  const std::int64_t manifoldPart = part("MAN-1");
  const std::int64_t manifold = bom("Manifold", true, manifoldPart);
  const std::int64_t hydraulics = bom("Hydraulics");
  const std::int64_t body = bom("Dump body");
  const std::int64_t loop = bom("Loop kit");
  const std::int64_t retired = bom("Old body", false);
  line(manifold, valve, std::nullopt, 2);
  line(hydraulics, std::nullopt, manifold, 3);  // through the component BOM
  line(body, manifoldPart);                     // through the finished part
  // A second, longer way to Dump body: it is reached at depth 2 through the finished part and at
  // depth 3 through Hydraulics, and the expected list has it once at depth 2.
  line(body, std::nullopt, hydraulics);
  line(loop, std::nullopt, hydraulics);
  line(hydraulics, std::nullopt, loop);  // loop <-> hydraulics
  // An inactive BOM holding the valve, absent from the expected list.
  line(retired, valve);
  const std::int64_t spares = bom("Spares kit");
  // This line names the part by number alone, without a part id, so it is found only through the
  // number handed to whereUsed.
  sql("insert into public.assembly_bom_lines (bom_id, part_number, quantity) "
      "values ($1::bigint, 'VLV-9', 4)",
      {std::to_string(spares)});

  const auto nodes = wait(service.whereUsed(valve, "VLV-9"));
  std::vector<std::string> seen;
  for (const auto& n : nodes)
    seen.push_back(n.bomName + "@" + std::to_string(n.depth) + (n.isTop ? " top" : ""));
  // A BOM is marked top when no other one uses it. Hydraulics and Loop kit hold each other, so
  // neither is top.
  EXPECT_EQ(seen, (std::vector<std::string>{"Manifold@1", "Spares kit@1 top", "Dump body@2 top",
                                            "Hydraulics@2", "Loop kit@3"}));
  ASSERT_EQ(nodes.size(), 5u);
  EXPECT_EQ(nodes[0].qtyPer, 2);
  EXPECT_EQ(nodes[3].qtyPer, 6) << "2 valves a manifold, 3 manifolds a hydraulics kit";

  // The number is matched without regard to case or outer blanks. With no id given, just the line
  // that carries the number is found; Manifold refers to the valve by id and stays out.
  const auto byNumber = wait(service.whereUsed(std::nullopt, " vlv-9 "));
  ASSERT_EQ(byNumber.size(), 1u);
  EXPECT_EQ(byNumber[0].bomId, spares);
  // With neither an id nor a number there is nothing to look for, and the answer is empty rather
  // than an error.
  EXPECT_TRUE(wait(service.whereUsed(std::nullopt, std::nullopt)).empty());

  const auto exposed = wait(service.exposure());
  ASSERT_EQ(exposed.size(), 1u);
  EXPECT_EQ(exposed[0].partId, valve);
  // Agrees with the where-used list above: five BOMs in all, of which the two marked top count as
  // products affected.
  EXPECT_EQ(exposed[0].assembliesUsedIn, 5);
  EXPECT_EQ(exposed[0].productsAffected, 2);
}

// Four parts, two of which qualify: OBS-UNUSED is obsolete but in no BOM, and OK-1 is in the
// trailer but active. OK-1 serves as the replacement for OBS-1.
TEST_F(PartSourcingBackendTest, ExposureListsGoingAwayPartsStillBuiltIn) {
  const std::int64_t soon = part("EOL-1", "end_of_life");
  const std::int64_t passed = part("OBS-1", "obsolete");
  part("OBS-UNUSED", "obsolete");
  const std::int64_t fine = part("OK-1");
  sql("update public.parts set last_time_buy_date = current_date + 10, quantity = 40, "
      "lifecycle_source = 'distributor notice' where id = $1::bigint",
      {std::to_string(soon)});
  sql("update public.parts set last_time_buy_date = current_date - 3, replacement_part_id = "
      "$2::bigint where id = $1::bigint",
      {std::to_string(passed), std::to_string(fine)});
  const std::int64_t trailer = bom("Trailer");
  line(trailer, soon);
  line(trailer, passed);
  line(trailer, fine);

  const auto exposed = wait(service.exposure());
  ASSERT_EQ(exposed.size(), 2u);
  // A last-time buy already 3 days past sorts before one 10 days ahead, so the count of days runs
  // negative instead of stopping at zero.
  EXPECT_EQ(exposed[0].partNumber, "OBS-1") << "the soonest last-time buy first";
  EXPECT_EQ(exposed[0].daysToLastBuy, -3);
  EXPECT_EQ(exposed[0].replacementPartId, fine);
  EXPECT_EQ(exposed[1].daysToLastBuy, 10);
  EXPECT_EQ(exposed[1].onHand, 40);
  EXPECT_EQ(exposed[1].lifecycle, PartLifecycle::endOfLife);
  EXPECT_EQ(exposed[1].productsAffected, 1);

  const auto sourcing = wait(service.forPart(soon));
  ASSERT_TRUE(sourcing);
  EXPECT_EQ(sourcing->lifecycleSource, "distributor notice");
  // Local midnight ten days on, less what has gone of today, cut to whole days.
  EXPECT_GE(sourcing->daysToLastBuy().value_or(0), 9);
  EXPECT_LE(sourcing->daysToLastBuy().value_or(0), 10);
}

// Calls the procedures directly with the other organization's id, because the service methods take
// no organization and so could not ask for it.
TEST_F(PartSourcingBackendTest, AnotherOrganizationIsRefused) {
  for (const auto& [name, args] : std::vector<std::pair<std::string, base::Json>>{
           {"obsolescence_exposure", {{"p_org", otherOrg_}}},
           {"part_where_used", {{"p_org", otherOrg_}, {"p_part_id", 1}, {"p_part_number", nullptr}}}})
    expectFailure([&] { wait(SupaLoom::client()->rpc(name, args)); }, "Organization not found.");

  // Without an organization in the context each of these reads answers with an empty list, not
  // with the error above.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(wait(service.exposure()).empty());
  EXPECT_TRUE(wait(service.whereUsed(1, "X")).empty());
  EXPECT_TRUE(wait(service.possibleDuplicates()).empty());
}

// Makes P-0000 to P-1499, padded to four digits so that text order equals number order. The
// highest thousand starts at P-0500, so the pair P-0001 and P-0002 lies outside the window and
// only P-1400 and P-1401 are reported, although both pairs share a barcode.
TEST_F(PartSourcingBackendTest, TheDuplicateScanReadsTheHighestThousand) {
  sql("insert into public.parts (organization_id, part_number, is_active) select $1::uuid, "
      "'P-' || lpad(g::text, 4, '0'), true from generate_series(0, 1499) g",
      {org_});
  sql("update public.parts set barcode = case when part_number in ('P-0001', 'P-0002') then "
      "'0001112223334' else '9998887776665' end where organization_id = $1::uuid and "
      "part_number in ('P-0001', 'P-0002', 'P-1400', 'P-1401')",
      {org_});
  const auto groups = wait(service.possibleDuplicates());
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].reason, "Same barcode");
  ASSERT_EQ(groups[0].parts.size(), 2u);
  EXPECT_EQ(groups[0].parts[0].partNumber, "P-1400");
}

using PartSourcingRowCapTest = testing::RowCapped<PartSourcingBackendTest>;

// More going-away parts, and more BOMs holding one part, than one answer of the server holds:
// every one is listed, in the procedures' order.
TEST_F(PartSourcingRowCapTest, ExposureAndWhereUsedPastTheRowCapAreListedWhole) {
  const std::int64_t kit = bom("Kit");
  const std::int64_t valve = part("VLV-1", "obsolete");
  std::vector<std::string> parts, boms;
  // Each round adds one going-away part to Kit and one new BOM holding the valve, so both lists
  // grow past the cap together.
  for (int i = 0; i < pastCap(); ++i) {
    parts.push_back("EOL-" + std::to_string(i));
    line(kit, part(parts.back(), "end_of_life"));
    boms.push_back("Body " + std::to_string(i));
    line(bom(boms.back()), valve);
  }
  // The valve was made before the others but is expected last, so the list cannot simply follow
  // the order of creation.
  parts.push_back("VLV-1");

  std::vector<std::string> exposed;
  const auto exposure = wait(service.exposure());
  for (const auto& e : exposure) exposed.push_back(e.partNumber);
  // Compares the full lists, so a row lost or repeated where one answer ends and the next begins
  // would show, as would a change of order.
  EXPECT_EQ(exposed, parts);
  std::vector<std::string> holding;
  const auto nodes = wait(service.whereUsed(valve, "VLV-1"));
  for (const auto& n : nodes) holding.push_back(n.bomName);
  EXPECT_EQ(holding, boms);
}

// A backend whose parts have no supplier relation refuses the nested select.
class PartSourcingWithoutQuotesTest : public PartSourcingBackendTest {
 protected:
  // Puts a proxy between the service and the real backend. It is kept as a member because it has
  // to go on serving after this method has returned its address.
  std::string backendUrl() override {
    proxy_ = std::make_unique<app::testing::FaultProxy>(env_->url);
    proxy_->intercept = [](const app::testing::ProxyRequest& r) -> std::optional<app::testing::ProxyAnswer> {
      // Requests that do not mention the supplier relation pass through unchanged, so the plain
      // read of parts still gets a real answer.
      if (r.target.find("part_suppliers") == std::string::npos) return std::nullopt;
      return app::testing::ProxyAnswer{
          .status = 400,
          .body = R"({"code":"PGRST200","message":"Could not find a relationship between 'parts' and 'part_suppliers'","details":null,"hint":null})"};
    };
    return proxy_->url();
  }
  std::unique_ptr<app::testing::FaultProxy> proxy_;
};

// The database does hold a quote at 4, but the proxy refuses the select that would fetch it. The
// part must still come back, without quotes and priced at its own cost of 6.
TEST_F(PartSourcingWithoutQuotesTest, CompareFallsBackToThePartsAlone) {
  const std::int64_t valve = part("VLV-1");
  const std::int64_t acme = id(
      "insert into public.supplier (organization_id, supplier_name) values ($1::uuid, 'Acme')",
      {org_});
  sql("insert into public.part_suppliers (organization_id, part_id, supplier_id, unit_price) "
      "values ($1::uuid, $2::bigint, $3::bigint, 4)",
      {org_, std::to_string(valve), std::to_string(acme)});
  sql("update public.parts set cost = 6 where id = $1::bigint", {std::to_string(valve)});
  const auto parts = wait(service.compare({valve}));
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_TRUE(parts[0].quotes.empty());
  EXPECT_EQ(parts[0].effectivePrice(), 6);
}

}  // namespace
}  // namespace app
