// BOM headers, lines and operations, explosion, where-used, the part search and the host-vehicle
// defaults against the local backend.
#include <gtest/gtest.h>

#include <map>

#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/assembly_boms/host_vehicle_policy_service.h"
#include "app/services/testing/organization_backend_test.h"
#include "base/debug_log.h"

namespace app {
namespace {

using supabase::testing::wait;

// newBom and newPart write straight to the tables, so they can set up rows of either organization
// and inactive BOMs. `line` goes through the service and so works under the current organization.
class AssemblyBomServicesBackendTest : public testing::OrganizationBackendTest {
 protected:
  // Every BOM starts with a fixed charge of 120. The host-vehicle tests rely on it: one reads the
  // amount back, another checks that it gets cleared.
  std::int64_t newBom(const std::string& org, const std::string& name, bool active,
                      bool hostVehicle) {
    return idOf(
        "insert into public.assembly_boms (organization_id, name, is_active, "
        "include_host_vehicle, host_prep_charge_mode, host_prep_charge_amount) "
        "values ($1::uuid, $2, $3::boolean, $4::boolean, 'fixed', 120) returning id",
        {org, name, active ? "true" : "false", hostVehicle ? "true" : "false"});
  }
  // is_active is left to the column's default; the catalog search test sets it itself for the
  // parts it looks for.
  std::int64_t newPart(const std::string& org, const std::string& number) {
    return idOf(
        "insert into public.parts (organization_id, part_number) values ($1::uuid, $2) "
        "returning id",
        {org, number});
  }
  // The defaults describe a required line of quantity 1. Tests fill it with designated
  // initializers, which must follow the order of declaration, so moving a field breaks their
  // compilation.
  struct Line {
    std::optional<std::int64_t> part;
    std::optional<std::string> number;
    double quantity = 1;
    std::optional<std::int64_t> component = std::nullopt;
    bool phantom = false, optional = false, defaultIncluded = true, critical = false;
    int lead = 0;
    std::optional<std::string> description = std::nullopt;
  };
  // The sequence grows by 10 with each call, over all BOMs of a test, so the lines of one BOM
  // stand in the order they were added.
  std::int64_t line(std::int64_t bom, const Line& l) {
    const std::int64_t id = wait(BuildOrderService::instance().addLine(
        bom, l.description, l.number, l.quantity,
        {.sequence = sequence_ += 10,
         .partId = l.part, .leadTimeDays = l.lead, .componentBomId = l.component,
         .isPhantom = l.phantom, .isOptional = l.optional,
         .defaultIncluded = l.defaultIncluded})).id;
    // The critical flag is not among the values handed to addLine above, so it is set on the
    // stored row.
    if (l.critical) sql("update public.assembly_bom_lines set is_critical = true where id = $1::bigint",
                        {std::to_string(id)});
    return id;
  }
  // Starts at 0 in each test, because googletest builds a new fixture object for each.
  int sequence_ = 0;
  // Puts a requirement into one comparable text: part number, quantity, level, as in "BOLT x8 L0".
  // A missing number shows as "-", an empty one as nothing, which gives " x6 L0".
  static std::vector<std::string> summary(const std::vector<ExplodedBomRequirement>& rs) {
    std::vector<std::string> out;
    for (const auto& r : rs) {
      char qty[32];
      // %g drops trailing zeros, so 8.0 prints as 8.
      std::snprintf(qty, sizeof qty, "%g", r.quantity);
      out.push_back(r.partNumber.value_or("-") + " x" + qty + " L" + std::to_string(r.bomLevel));
    }
    return out;
  }
};

// Needs no backend: the filter is a static function over lines built in memory.
TEST(QbomChecklist, RequiredLinesAndIncludedOptionalOnesThatAreFlagged) {
  const auto line = [](std::int64_t id, bool optional, bool qbom, bool critical, bool byDefault) {
    BomLine l;
    l.id = id;
    l.isOptional = optional;
    l.includeInQbom = qbom;
    l.isCritical = critical;
    l.defaultIncluded = byDefault;
    return l;
  };
  const std::vector<BomLine> lines = {line(1, false, false, false, true),
                                      line(2, true, true, false, true),
                                      line(3, true, false, true, true),
                                      line(4, true, false, false, true),
                                      line(5, true, true, true, false)};
  const auto ids = [](const std::vector<BomLine>& kept) {
    std::vector<std::int64_t> out;
    for (const auto& l : kept) out.push_back(l.id);
    return out;
  };
  struct Case {
    // No selection means the defaults: 4 drops out for want of a flag, 5 because it is off by
    // default. An empty set means nothing was picked, which leaves the required line. With {4, 5}
    // picked, 5 comes in despite its default, 4 still lacks a flag, and 2 and 3 were not chosen.
    BomOptionSelection selected;
    std::vector<std::int64_t> kept;
  } cases[] = {
      {std::nullopt, {1, 2, 3}},
      {std::set<std::int64_t>{}, {1}},
      {std::set<std::int64_t>{4, 5}, {1, 5}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ids(BuildOrderService::filterQbomChecklist(lines, c.selected)), c.kept);
}

TEST_F(AssemblyBomServicesBackendTest, LinesAndOperationsKeepTheirFlagsOrderAndOrganization) {
  auto& service = BuildOrderService::instance();
  const std::int64_t bom = newBom(orgId_, "Hoist", true, false);
  // Added before the frame but with the higher sequence, so the order read back shows sorting by
  // sequence and not by insertion.
  const BomLine optional = wait(service.addLine(bom, "Work light", std::nullopt, 2,
                                                {.sequence = 20, .isOptional = true}));
  // The flag was not passed: an optional line gets it by default, while the required one below
  // does not.
  EXPECT_TRUE(optional.includeInQbom);
  EXPECT_EQ(optional.unit, "ea");
  const BomLine first = wait(service.addLine(bom, "Frame", "FR-1", 1, {.sequence = 10}));
  EXPECT_FALSE(first.includeInQbom);
  std::vector<std::int64_t> order;
  // The loop walks its own copy of the list, which lives until the loop ends.
  for (const auto& l : std::vector(wait(service.getLinesForBom(bom)))) order.push_back(l.id);
  EXPECT_EQ(order, (std::vector<std::int64_t>{first.id, optional.id}));
  // addLine is not told the organization, yet the stored row must carry it.
  EXPECT_EQ(sql("select organization_id::text as org from public.assembly_bom_lines where id = "
                "$1::bigint",
                {std::to_string(first.id)})
                .at(0)
                .at("org"),
            orgId_);

  // Again the later step is added first: Inspect has sequence 20, Weld 10.
  const BomOperation gate =
      wait(service.addOperation(bom, "Inspect", std::nullopt, 0.5, 20, "QA", true, false));
  EXPECT_TRUE(gate.requiresQualitySignoff);
  const BomOperation weld =
      wait(service.addOperation(bom, "Weld", "Frame", 3, 10, std::nullopt, false, false));
  std::vector<std::string> steps;
  for (const auto& o : std::vector(wait(service.getOperationsForBom(bom)))) steps.push_back(o.name);
  EXPECT_EQ(steps, (std::vector<std::string>{"Weld", "Inspect"}));
  wait(service.updateOperation(weld.id, {{"estimated_hours", 4}}));
  wait(service.deleteOperation(gate.id));
  const auto left = wait(service.getOperationsForBom(bom));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_DOUBLE_EQ(left[0].estimatedHours, 4);

  // Passed as a named object so the check below can see whether updateBom wrote its own timestamp
  // into the caller's fields.
  base::Json fields{{"name", "Hoist II"}};
  wait(service.updateBom(bom, fields));
  EXPECT_FALSE(fields.contains("updated_at"));
  EXPECT_EQ(wait(service.getBom(bom))->name, "Hoist II");

  // Another organization's BOM takes no lines of ours, and its lines are out of reach by id.
  const std::int64_t foreign = newBom(otherOrgId_, "Theirs", true, false);
  EXPECT_ANY_THROW(wait(service.addLine(foreign, "Sneaky", std::nullopt, 1)));
  // addLine has just refused this BOM, so the other organization's line has to be inserted
  // directly.
  const std::int64_t theirLine = idOf(
      "insert into public.assembly_bom_lines (bom_id, quantity, part_number) "
      "values ($1::bigint, 1, 'T-1') returning id",
      {std::to_string(foreign)});
  EXPECT_TRUE(wait(service.getLinesForBom(foreign)).empty());
  // Update and delete of a line out of reach do not throw; they simply match nothing.
  wait(service.updateLine(theirLine, {{"quantity", 99}}));
  wait(service.deleteLine(theirLine));
  // One read settles both calls: the row is still there, so it was not deleted, and holds 1, so it
  // was not set to 99.
  EXPECT_EQ(sql("select quantity from public.assembly_bom_lines where id = $1::bigint",
                {std::to_string(theirLine)})
                .at(0)
                .at("quantity"),
            "1");
  // Nor does a line of ours point at their BOM or part.
  EXPECT_ANY_THROW(wait(service.addLine(bom, "Borrowed", std::nullopt, 1,
                                        {.componentBomId = foreign})));
  EXPECT_ANY_THROW(wait(service.addLine(bom, "Borrowed", std::nullopt, 1,
                                        {.partId = newPart(otherOrgId_, "X-1")})));
}

TEST_F(AssemblyBomServicesBackendTest, ExplosionMergesLeavesThroughEveryLevelAndCutsCycles) {
  auto& service = BuildOrderService::instance();
  // Leaves with a part id are merged by that id, those without one by their number, ignoring case.
  // The lines below are chosen to show where the two rules part.
  const std::int64_t bolt = newPart(orgId_, "BOLT");
  const std::int64_t top = newBom(orgId_, "Top", true, false);
  const std::int64_t sub = newBom(orgId_, "Sub", true, false);
  const std::int64_t self = newBom(orgId_, "Self", true, false);
  // Top: 2 x Sub twice over, a critical bolt with lead 3 at depth 2 (in Sub) against a plain one
  // with lead 7 here, lines of one number in two cases, a phantom with and without a sub-assembly.
  line(top, {.part = bolt, .number = "BOLT", .quantity = 1, .lead = 7});
  line(top, {.number = "nut-a", .quantity = 2});
  line(top, {.number = "NUT-A", .quantity = 3});
  line(top, {.number = "BOLT", .quantity = 5});  // no part id: not the bolt
  line(top, {.number = "", .quantity = 1});
  line(top, {.number = "", .quantity = 2});
  // A phantom without a sub-assembly adds nothing to the result; the next line, a phantom with
  // one, still passes its parts on.
  line(top, {.number = "GHOST", .quantity = 1, .phantom = true});
  // Together with the next line this asks for 2 + 1 = 3 Subs per Top, so 6 for the two Tops
  // exploded below. Using one BOM on two branches is not a cycle.
  line(top, {.number = "KIT", .quantity = 2, .component = sub, .phantom = true});
  line(top, {.number = "KIT", .quantity = 1, .component = sub});
  line(top, {.number = "SELF", .quantity = 1, .component = self});
  const std::int64_t inner = newBom(orgId_, "Inner", true, false);
  line(sub, {.number = "WASHER", .quantity = 4});
  line(sub, {.number = "CLIP", .quantity = 1, .component = inner});
  // Same part id as Top's bolt under another number: its 6 pieces join that bolt, which keeps the
  // number BOLT.
  line(inner, {.part = bolt, .number = "BOLT-INNER", .quantity = 1, .critical = true, .lead = 3});
  line(self, {.number = "PIN", .quantity = 1});
  // Self contains itself. The walk must stop here and still deliver the PIN beside it.
  line(self, {.number = "LOOP", .quantity = 1, .component = self});

  std::vector<std::string> log;
  // The sink holds a reference to the local log, so it is taken off right after the call.
  base::setDebugConsoleSink([&](std::string_view text) { log.emplace_back(text); });
  const auto exploded = wait(service.explodeBom(top, 2));
  base::setDebugConsoleSink({});
  // One message, since Self is entered once from Top; the second visit to Sub is not reported.
  EXPECT_EQ(log, (std::vector<std::string>{"BuildOrderService.explodeBom: cycle at BOM " +
                                           std::to_string(self)}));
  // For two Tops: blank numbers (1 + 2) x 2 = 6; the bolt by id 1 x 2 from Top plus 6 from Inner =
  // 8; BOLT without an id 5 x 2 = 10; nuts (2 + 3) x 2 = 10 under the first spelling; PIN 2;
  // WASHER 4 x 6 = 24. Lines that lead into a sub-assembly are not listed themselves. Merged parts
  // show the lowest level they occur at, and levels come before numbers in the order.
  EXPECT_EQ(summary(exploded),
            (std::vector<std::string>{" x6 L0", "BOLT x8 L0", "BOLT x10 L0", "nut-a x10 L0",
                                      "PIN x2 L1", "WASHER x24 L1"}));
  // The merged bolt is critical because one of its lines is, and takes the longer lead time: 7
  // against 3.
  const auto& boltNeed = exploded[1];
  EXPECT_EQ(boltNeed.partId, bolt);
  EXPECT_TRUE(boltNeed.isCritical);
  EXPECT_EQ(boltNeed.leadTimeDays, 7);
}

TEST_F(AssemblyBomServicesBackendTest, ExplosionWalksThirteenLevelsAndOptionsAtEachDepth) {
  auto& service = BuildOrderService::instance();
  // A chain of 14 BOMs, a leaf on each: the 14th (depth 13) is past the last level walked.
  std::vector<std::int64_t> chain;
  for (int i = 0; i < 14; ++i) chain.push_back(newBom(orgId_, "Level " + std::to_string(i), true, false));
  // Each BOM but the last gets a leaf L00 to L13 and a line into the next BOM, so the leaf's
  // number tells the depth it came from.
  for (int i = 0; i < 14; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "L%02d", i);
    line(chain[i], {.number = number, .quantity = 1});
    if (i + 1 < 14) line(chain[i], {.number = "next", .quantity = 1, .component = chain[i + 1]});
  }
  const auto deep = wait(service.explodeBom(chain[0], 1));
  // L00 to L12 make 13. The line that leads to the 14th BOM does not turn into a leaf of its own
  // when the walk stops there.
  ASSERT_EQ(deep.size(), 13u);
  EXPECT_EQ(deep.back().partNumber, "L12");

  const std::int64_t top = newBom(orgId_, "Options", true, false);
  const std::int64_t sub = newBom(orgId_, "Options sub", true, false);
  // The ids of optional lines are kept because a selection names lines, not parts.
  const std::int64_t picked = line(top, {.number = "OPT-TOP", .optional = true});
  line(top, {.number = "OPT-OFF", .optional = true, .defaultIncluded = false});
  line(top, {.number = "SUB", .component = sub});
  const std::int64_t nested = line(sub, {.number = "OPT-SUB", .optional = true});
  const auto numbers = [&](BomOptionSelection selected) {
    std::vector<std::string> out;
    for (const auto& r : std::vector(wait(service.explodeBom(top, 1, selected))))
      out.push_back(*r.partNumber);
    return out;
  };
  // Defaults apply at both depths: OPT-OFF is left out on Top, and OPT-SUB is taken from the
  // sub-assembly.
  EXPECT_EQ(numbers(std::nullopt), (std::vector<std::string>{"OPT-TOP", "OPT-SUB"}));
  // SUB is required and still walked, but its one leaf is optional and was not picked, so nothing
  // remains.
  EXPECT_TRUE(numbers(std::set<std::int64_t>{}).empty());
  // A single set serves all depths: the id of a line inside the sub-assembly picks it, while
  // OPT-TOP, not named, drops out.
  EXPECT_EQ(numbers(std::set<std::int64_t>{nested}), (std::vector<std::string>{"OPT-SUB"}));
  EXPECT_EQ(numbers(std::set<std::int64_t>{picked}), (std::vector<std::string>{"OPT-TOP"}));

  // OPT-OFF is off by default, and OPT-SUB belongs to the sub-assembly, whose lines do not count
  // here. That leaves OPT-TOP and SUB.
  const auto checklist = wait(service.qbomChecklistLines(top, std::nullopt));
  ASSERT_EQ(checklist.size(), 2u);  // the optional line added goes on the checklist; SUB is required
}

TEST_F(AssemblyBomServicesBackendTest, WhereUsedFindsDirectUsesOfActiveAssembliesOnce) {
  auto& service = BuildOrderService::instance();
  // Comma, parentheses and dot have a meaning in the backend's filter syntax, so this number is
  // found only if the query quotes it.
  const std::int64_t bracket = newPart(orgId_, "BR-1,(x).y");
  const std::int64_t frame = newBom(orgId_, "frame", true, false);
  const std::int64_t boom = newBom(orgId_, "Boom", true, false);
  const std::int64_t retired = newBom(orgId_, "Old boom", false, false);
  const std::int64_t maker = newBom(orgId_, "Bracket build", true, false);
  // This BOM makes the bracket, by part id and by an assembly number that differs in case and
  // spaces. It must not show up as a user of the bracket, though it has a line with it.
  sql("update public.assembly_boms set finished_part_id = $1::bigint, assembly_number = ' br-1,(x).y ' "
      "where id = $2::bigint",
      {std::to_string(bracket), std::to_string(maker)});
  // Two lines of the part on one BOM (read in no set order): one hit, quantities not added.
  line(frame, {.part = bracket, .number = "BR-1,(x).y", .quantity = 2});
  line(frame, {.part = bracket, .number = "BR-1,(x).y", .quantity = 2});
  // Has the number but no part id, so a search by id alone does not find it.
  line(boom, {.number = "BR-1,(x).y", .quantity = 3});
  line(retired, {.part = bracket, .number = "BR-1,(x).y"});
  line(maker, {.part = bracket, .number = "BR-1,(x).y"});
  // The start of the number is not enough: the match is on the whole of it.
  line(newBom(orgId_, "Lookalike", true, false), {.number = "BR-1"});

  const auto hits = [&](std::optional<std::int64_t> id, std::optional<std::string> number) {
    std::vector<std::string> out;
    for (const auto& h : std::vector(wait(service.whereUsed(id, number)))) {
      char qty[32];
      std::snprintf(qty, sizeof qty, "%g", h.quantity);
      out.push_back(h.name + " x" + qty);
    }
    return out;
  };
  // The id finds frame through two lines of 2 each and reports 2, not 4. Old boom is inactive and
  // left out.
  EXPECT_EQ(hits(bracket, std::nullopt), (std::vector<std::string>{"frame x2"}));
  EXPECT_EQ(hits(std::nullopt, "  BR-1,(x).y "), (std::vector<std::string>{"Boom x3", "frame x2"}));
  // Id and number together give the union; frame matches both ways and is still listed once.
  EXPECT_EQ(hits(bracket, "BR-1,(x).y"), (std::vector<std::string>{"Boom x3", "frame x2"}));
  // A blank number without an id finds nothing, rather than the lines that have no number.
  EXPECT_TRUE(hits(std::nullopt, "  ").empty());
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(hits(bracket, std::nullopt).empty());
}

TEST_F(AssemblyBomServicesBackendTest, CatalogSearchMatchesOnTheBackendBeyondTheFirstTwoHundred) {
  auto& service = BuildOrderService::instance();
  // Makes Z-0001 to Z-0230. Results come in descending order of number, so these fill the first
  // 200 places.
  sql("insert into public.parts (organization_id, part_number, is_active) "
      "select $1::uuid, 'Z-' || lpad(g::text, 4, '0'), true from generate_series(1, 230) g",
      {orgId_});
  // Sorts behind all the Z parts, so a search that filtered just the first 200 rows would miss it.
  const std::int64_t low = newPart(orgId_, "A-0001");
  sql("update public.parts set mfg_part_number = 'xx-MAKER-7', description = '50% off_cut', "
      "is_active = true "
      "where id = $1::bigint",
      {std::to_string(low)});
  const auto numbers = [&](const std::string& q, int limit = 25) {
    std::vector<std::string> out;
    for (const auto& p : std::vector(wait(service.searchCatalogParts(q, limit)))) out.push_back(*p.partNumber());
    return out;
  };
  // The text is trimmed and matched without regard to case, here inside the maker's number.
  EXPECT_EQ(numbers("  maker-7 "), (std::vector<std::string>{"A-0001"}));
  EXPECT_EQ(numbers("50%"), (std::vector<std::string>{"A-0001"}));
  // Percent and underscore are plain characters. Read as SQL wildcards, this would match "50%
  // off_cut".
  EXPECT_TRUE(numbers("5_%").empty());
  EXPECT_EQ(numbers("z-02", 3), (std::vector<std::string>{"Z-0230", "Z-0229", "Z-0228"}));
  // A blank search lists the catalog from the top, up to the limit.
  EXPECT_EQ(numbers("   ", 2), (std::vector<std::string>{"Z-0230", "Z-0229"}));
  // Taken as a wildcard the star would match Z-0230; as a plain character it matches nothing.
  EXPECT_TRUE(numbers("z*0").empty());
  // A star is a wildcard to the backend: the loose matches that sort first are read past.
  sql("insert into public.parts (organization_id, part_number, is_active) "
      "select $1::uuid, 'ZZ-AXB-' || lpad(g::text, 3, '0'), true from generate_series(1, 450) g",
      {orgId_});
  sql("update public.parts set is_active = true where id = $1::bigint",
      {std::to_string(newPart(orgId_, "A*B-1"))});
  // The backend's loose match also takes in the 450 ZZ-AXB parts, which sort first. The one true
  // match comes after them and must still be found.
  EXPECT_EQ(numbers("a*b"), (std::vector<std::string>{"A*B-1"}));
  EXPECT_EQ(numbers("zz-axb", 2), (std::vector<std::string>{"ZZ-AXB-450", "ZZ-AXB-449"}));
  const auto part = wait(service.getCatalogPart(low));
  ASSERT_TRUE(part);
  EXPECT_EQ(part->partNumber(), "A-0001");
  wait(service.markPartSourcingMake(low));
  EXPECT_EQ(sql("select sourcing from public.parts where id = $1::bigint", {std::to_string(low)})
                .at(0)
                .at("sourcing"),
            "make");
}

TEST_F(AssemblyBomServicesBackendTest, BomsWithAHostVehicleOfTheOrganizationByName) {
  // Two BOMs fit the list. The others fail on one point each: no host vehicle, inactive, or
  // another organization's.
  const std::int64_t a = newBom(orgId_, "Auger", true, true);
  newBom(orgId_, "Bale spear", true, false);
  const std::int64_t c = newBom(orgId_, "Crane body", true, true);
  newBom(orgId_, "Dump body", false, true);
  const std::int64_t foreign = newBom(otherOrgId_, "Elsewhere", true, true);

  std::vector<std::string> names;
  const auto boms = wait(BuildOrderService::instance().listBomsWithHostVehicle());
  for (const auto& b : boms) names.push_back(b.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Crane body", "Auger"}));

  const auto bom = wait(BuildOrderService::instance().getBom(c));
  ASSERT_TRUE(bom);
  EXPECT_EQ(bom->id, c);
  EXPECT_TRUE(bom->includeHostVehicle);
  // The 120 comes from the row that newBom inserted.
  EXPECT_EQ(HostVehicleSpec::fromBomMap(bom->toMap(), {}).prepChargeAmount, 120.0);
  EXPECT_TRUE(wait(BuildOrderService::instance().getBom(a)));
  // An id of another organization reads as not found, not as an error.
  EXPECT_FALSE(wait(BuildOrderService::instance().getBom(foreign)));

  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(wait(BuildOrderService::instance().listBomsWithHostVehicle()).empty());
}

TEST_F(AssemblyBomServicesBackendTest, AHostVehicleBlockWrittenToItsBomReadsBack) {
  const std::int64_t bom = newBom(orgId_, "Flatbed", true, false);
  HostVehicleSpec block;
  block.included = true;
  block.kind = HostVehicleKind::chassis;
  block.minimumText = " 19,500 GVWR ";
  // The second brand has nothing but blanks and is dropped on the way, so one brand reads back.
  block.brands = {{"Isuzu", "NPR", std::nullopt}, {"", " ", std::nullopt}};
  block.allowCustomerSupplied = false;
  block.disclaimer = " ";
  block.prepChargeMode = HostPrepChargeMode::tbd;
  // Goes with a mode that has no amount, so the 90 must not be stored.
  block.prepChargeAmount = 90;
  wait(BuildOrderService::instance().updateBom(bom, block.toBomFields()));

  const auto stored = wait(BuildOrderService::instance().getBom(bom));
  ASSERT_TRUE(stored);
  const HostVehicleSpec back = HostVehicleSpec::fromBomMap(stored->toMap(), {});
  EXPECT_TRUE(back.included);
  EXPECT_EQ(back.kind, HostVehicleKind::chassis);
  EXPECT_EQ(back.minimumText, "19,500 GVWR");
  EXPECT_EQ(back.brands, (std::vector<HostVehicleBrand>{{"Isuzu", "NPR", std::nullopt}}));
  EXPECT_FALSE(back.allowCustomerSupplied);
  EXPECT_EQ(back.disclaimer, std::nullopt);
  EXPECT_EQ(back.prepChargeMode, HostPrepChargeMode::tbd);
  EXPECT_EQ(back.prepChargeAmount, std::nullopt);
  // Not set on the block: it is taken from the BOM's own name.
  EXPECT_EQ(back.bomName, "Flatbed");
  // The row held 120 before the update, so the column must be written as null and not merely left
  // out. The text of a number cannot be empty, so the empty result here is the null.
  EXPECT_EQ(value("select host_prep_charge_amount::text from public.assembly_boms where id = "
                  "$1::bigint",
                  {std::to_string(bom)}),
            "");
}

TEST_F(AssemblyBomServicesBackendTest, BomsOfAFinishedPartAndANewOneForIt) {
  const auto part = [&](const std::string& org, const std::string& number) {
    return idOf(
        "insert into public.parts (organization_id, part_number) values ($1::uuid, $2) "
        "returning id",
        {org, number});
  };
  const std::int64_t gate = part(orgId_, "GATE-1");
  // Same number as our part but another row, so a lookup that went by number would mix up the two
  // organizations.
  const std::int64_t foreignPart = part(otherOrgId_, "GATE-1");
  const auto finishing = [&](const std::string& org, const std::string& name, std::int64_t of,
                             bool active) {
    const std::int64_t id = newBom(org, name, active, false);
    sql("update public.assembly_boms set finished_part_id = $1::bigint where id = $2::bigint",
        {std::to_string(of), std::to_string(id)});
    return id;
  };
  auto& service = BuildOrderService::instance();
  EXPECT_TRUE(wait(service.listBomsForFinishedPart(gate)).empty());

  finishing(orgId_, "Gate frame", gate, true);
  const std::int64_t welded = finishing(orgId_, "Gate, welded", gate, true);
  finishing(orgId_, "Zinc gate (old)", gate, false);
  newBom(orgId_, "Unlinked", true, false);
  finishing(otherOrgId_, "Their gate", foreignPart, true);
  std::vector<std::string> names;
  const std::vector<AssemblyBom> listed = wait(service.listBomsForFinishedPart(gate));
  for (const auto& b : listed) names.push_back(b.name);
  // The inactive BOM, the one without a link and the other organization's stay out.
  EXPECT_EQ(names, (std::vector<std::string>{"Gate, welded", "Gate frame"}));
  EXPECT_EQ(listed.front().id, welded);
  // A BOM does link to this part, but it belongs to the other organization.
  EXPECT_TRUE(wait(service.listBomsForFinishedPart(foreignPart)).empty());

  const AssemblyBom made =
      wait(service.createBom("GATE-1", "Gate assembly", {.finishedPartId = gate}));
  EXPECT_EQ(made.name, "Gate assembly");
  EXPECT_EQ(made.assemblyNumber, "GATE-1");
  // No revision was given; a new BOM starts at A.
  EXPECT_EQ(made.revision, "A");
  EXPECT_EQ(made.finishedPartId, gate);
  const auto stored =
      sql("select organization_id::text as org, created_by::text as creator, assembly_number, "
          "ebom_record_id from public.assembly_boms where id = $1::bigint",
          {std::to_string(made.id)});
  EXPECT_EQ(stored.at(0).at("org"), orgId_);
  EXPECT_TRUE(stored.at(0).at("ebom_record_id").is_null());
  // No current user here: the row names none.
  EXPECT_TRUE(stored.at(0).at("creator").is_null());
  // Without a number the field stays absent instead of turning into empty text.
  EXPECT_EQ(wait(service.createBom(std::nullopt, "Assembly")).assemblyNumber, std::nullopt);

  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(wait(service.listBomsForFinishedPart(gate)).empty());
  // Without an organization reads come back empty, but a write throws. The catch names the type,
  // so another kind of exception fails the test.
  try {
    wait(service.createBom(std::nullopt, "Nobody's"));
    ADD_FAILURE() << "created without an organization";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Not signed in.");
  }
}

TEST_F(AssemblyBomServicesBackendTest, ThePolicyIsTheDefaultUntilSavedAndThenAsStored) {
  auto& service = HostVehiclePolicyService::instance();
  // Nothing is saved yet, so the result equals a default-constructed policy.
  EXPECT_EQ(wait(service.getPolicy()), HostVehiclePolicy{});
  // savePolicy returns the policy as stored, here with the disclaimer trimmed, and the next read
  // must agree with it.
  const HostVehiclePolicy stored = wait(
      service.savePolicy({" Units may arrive late. ", HostPrepChargeMode::fixed, 350.0, false}));
  EXPECT_EQ(stored,
            (HostVehiclePolicy{"Units may arrive late.", HostPrepChargeMode::fixed, 350.0, false}));
  EXPECT_EQ(wait(service.getPolicy()), stored);
  // Saving again replaces the organization's one row.
  wait(service.savePolicy({std::nullopt, HostPrepChargeMode::tbd, 20.0, true}));
  // The 20 handed in with tbd is gone, and the earlier disclaimer is cleared rather than kept.
  EXPECT_EQ(wait(service.getPolicy()),
            (HostVehiclePolicy{std::nullopt, HostPrepChargeMode::tbd, std::nullopt, true}));

  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_EQ(wait(service.getPolicy()), HostVehiclePolicy{});
  try {
    wait(service.savePolicy({}));
    ADD_FAILURE() << "saved without an organization";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Not signed in.");
  }
}

TEST_F(AssemblyBomServicesBackendTest, PolicyRowsAsWrittenAndOnlyByManagers) {
  auto& service = HostVehiclePolicyService::instance();
  // The cases run in order on the same row, so each must also overwrite what the one before left:
  // the blank disclaimer has to remove "Late".
  const struct {
    const char* what;
    HostVehiclePolicy saved;
    const char* mode;
    const char* disclaimer;  // "-" for null
    const char* amount;      // "-" for null
  } cases[] = {
      {"inherit is written as none", {"Late", HostPrepChargeMode::inherit, 40.0, true}, "none",
       "Late", "-"},
      {"a blank disclaimer is null", {"   ", HostPrepChargeMode::fixed, 12.5, true}, "fixed", "-",
       "12.5"},
      {"tbd drops the amount", {std::nullopt, HostPrepChargeMode::tbd, 99.0, false}, "tbd", "-",
       "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    wait(service.savePolicy(c.saved));
    // Null is turned into "-", which tells it apart from empty text.
    const base::Json row = sql(
        "select prep_charge_mode, coalesce(disclaimer, '-') as d, "
        "coalesce(prep_charge_amount::text, '-') as a from "
        "public.organization_host_vehicle_policies where organization_id = $1::uuid",
        {orgId_}).at(0);
    EXPECT_EQ(row.at("prep_charge_mode"), c.mode);
    EXPECT_EQ(row.at("d"), c.disclaimer);
    EXPECT_EQ(row.at("a"), c.amount);
  }
  // From here on the calls run as a plain member, so the manager's cases have to come first.
  signInMember("policy-member", "member");
  EXPECT_ANY_THROW(wait(service.savePolicy({"Mine", HostPrepChargeMode::none, std::nullopt, true})));
  // Still the mode of the last case above, so the refused save changed nothing; adding or moving
  // cases changes this value.
  EXPECT_EQ(value("select prep_charge_mode from public.organization_host_vehicle_policies "
                  "where organization_id = $1::uuid",
                  {orgId_}),
            "tbd");
  // A member still reads the defaults.
  EXPECT_EQ(wait(service.getPolicy()).prepChargeMode, HostPrepChargeMode::tbd);
}

}  // namespace
}  // namespace app
