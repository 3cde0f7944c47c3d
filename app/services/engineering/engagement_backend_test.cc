// Engagements, their seeded packs, BOM links, customers and gate advances against the local
// backend.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/services/engineering/engagement_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/services/testing/row_capped_test.h"

namespace app {
namespace {

using supabase::testing::wait;

class EngagementBackendTest : public testing::OwnerBackendTest {
 protected:
  EngagementBackendTest()
      : OwnerBackendTest({.tag = "engage", .organization = "Machines", .otherOrganization = true}) {}

  std::string backendUrl() override {
    proxy_ = std::make_unique<testing::FaultProxy>(env_->url);
    return proxy_->url();
  }

  EngagementService& service() { return EngagementService::instance(); }

  std::string newBom(const std::string& org, const std::string& name,
                     const std::string& revision = "A") {
    return value(
        "insert into public.assembly_boms (organization_id, name, revision) "
        "values ($1::uuid, $2, nullif($3, '')) returning id::text",
        {org, name, revision});
  }
  void newBuild(const std::string& bom, const std::string& status) {
    sql("insert into public.build_orders (organization_id, bom_id, order_number, status) "
        "select organization_id, id, 'WO-' || gen_random_uuid()::text, $2 "
        "from public.assembly_boms where id = $1::bigint",
        {bom, status});
  }
  // A client of the organization with a text key and company; gives the text key.
  std::string newCompany(const std::string& org, const std::string& company,
                         const std::string& clientId = "") {
    return value(
        "insert into public.clients (organization_id, client_id, company_name) "
        "values ($1::uuid, coalesce(nullif($3, ''), gen_random_uuid()::text), $2) "
        "returning client_id",
        {org, company, clientId});
  }
  std::string column(const std::string& table, const std::string& col, const std::string& id) {
    return value("select " + col + "::text from public." + table + " where id = $1", {id});
  }

  std::unique_ptr<testing::FaultProxy> proxy_;
};

TEST_F(EngagementBackendTest, CreateTrimsTheNameAndSeedsTheRedesignPackForAnUnknownPackage) {
  const EngagementRecord r =
      wait(service().create(std::nullopt, std::nullopt, "  Cell 3  ", "no_such_package"));
  EXPECT_FALSE(r.id.empty());
  EXPECT_EQ(r.organizationId, org_);
  EXPECT_EQ(r.name, "Cell 3");
  EXPECT_EQ(r.machineName, "Cell 3");
  EXPECT_EQ(r.packageType, "redesign");
  EXPECT_EQ(r.gate, "intake");
  EXPECT_EQ(r.status, "active");
  EXPECT_TRUE(r.doNotStopProduction);
  EXPECT_EQ(r.clientId, std::nullopt);
  EXPECT_EQ(r.clientDisplayName, std::nullopt);
  EXPECT_EQ(column("engagements", "start_date", r.id),
            EngagementService::dateStr(base::DateTime::now()));
  EXPECT_EQ(column("engagements", "created_by", r.id), ownerId_);

  std::vector<std::string> deliverables;
  for (const auto& row : sql("select kind || ':' || title || ':' || status || ':' || "
                             "sort_order::text as d from public.engagement_deliverables "
                             "where engagement_id = $1 order by sort_order",
                             {r.id}))
    deliverables.push_back(row.at("d").get<std::string>());
  const std::vector<std::string> expected{
      "drawings:Drawings:draft:0", "ebom:Engineering BOM:draft:1",
      "mbom:Manufacturing BOM:draft:2", "assembly:Assembly BOM:draft:3",
      "cutover_plan:Cutover plan:draft:4"};
  EXPECT_EQ(deliverables, expected);

  const auto bundle = wait(service().load(r.id));
  ASSERT_TRUE(bundle);
  // Highest sort order first.
  ASSERT_EQ(bundle->deliverables.size(), 5u);
  EXPECT_EQ(bundle->deliverables.front().title, "Cutover plan");
  ASSERT_EQ(bundle->cutover.size(), 5u);
  EXPECT_EQ(bundle->cutover.front().title, "Old revision remains runnable until cutover");
  EXPECT_EQ(bundle->cutover.back().title, "Shadow / first-article accepted");
  EXPECT_EQ(bundle->openCutover(), 5);
  EXPECT_TRUE(bundle->boms.empty());
  EXPECT_EQ(bundle->protoBuildCount, 0);
  EXPECT_EQ(bundle->missingBoms(), (std::vector<std::string>{"ebom", "assembly"}));

  const std::string client = newCompany(org_, "Acme Packaging");
  const EngagementRecord withClient =
      wait(service().create(" " + client + " ", 1250.5, "Cartoner 2", "controls"));
  EXPECT_EQ(withClient.clientId, client);
  EXPECT_EQ(withClient.contractAmount, 1250.5);
  EXPECT_EQ(value("select count(*)::text from public.engagement_deliverables "
                  "where engagement_id = $1",
                  {withClient.id}),
            "3");
  EXPECT_EQ(wait(service().load(withClient.id))->record.clientDisplayName, "Acme Packaging");
}

TEST_F(EngagementBackendTest, CreateRefusesBeforeWritingAndLeavesNothingWhenSeedingFails) {
  expectFailure([&] { wait(service().create(std::nullopt, std::nullopt, "   ", "dfm")); },
                "Name the machine or line.");
  // A client of another organization is no customer here.
  const std::string foreign = newCompany(otherOrg_, "Foreign Co");
  EXPECT_ANY_THROW(wait(service().create(foreign, std::nullopt, "Press", "dfm")));

  sql("create or replace function app_private.engagement_test_fail_seed() returns trigger "
      "language plpgsql as $$ begin "
      "if exists (select 1 from public.engagements e where e.id = new.engagement_id "
      "and e.name like 'fail-seed%') and new.sort_order = 3 then "
      "raise exception 'seeding broke'; end if; return new; end $$");
  sql("drop trigger if exists engagement_test_fail_seed on public.engagement_cutover_items");
  sql("create trigger engagement_test_fail_seed before insert on public.engagement_cutover_items "
      "for each row execute function app_private.engagement_test_fail_seed()");
  expectFailure([&] { wait(service().create(std::nullopt, std::nullopt, "fail-seed", "dfm")); },
                "seeding broke");
  EXPECT_EQ(value("select count(*)::text from public.engagements where organization_id = $1::uuid",
                  {org_}),
            "0");
  EXPECT_EQ(value("select count(*)::text from public.engagement_deliverables "
                  "where organization_id = $1::uuid",
                  {org_}),
            "0");
  EXPECT_TRUE(wait(service().listEngagements()).empty());

  AuthService::instance().setOrganizationContext(std::nullopt);
  expectFailure([&] { wait(service().create(std::nullopt, std::nullopt, "Press", "dfm")); },
                "Sign in with an organization first.");
  EXPECT_TRUE(wait(service().listEngagements()).empty());
  EXPECT_TRUE(wait(service().listCustomers("")).empty());
}

TEST_F(EngagementBackendTest, ListLeavesCancelledOutAndNamesCustomersThatStillExist) {
  const std::string acme = newCompany(org_, "Acme");
  const std::string gone = newCompany(org_, "Gone Ltd");
  const auto first = wait(service().create(acme, std::nullopt, "First", "dfm"));
  const auto second = wait(service().create(gone, std::nullopt, "Second", "dfm"));
  const auto cancelled = wait(service().create(std::nullopt, std::nullopt, "Dropped", "dfm"));
  sql("update public.engagements set status = 'cancelled' where id = $1", {cancelled.id});
  sql("delete from public.clients where client_id = $1", {gone});

  const auto list = wait(service().listEngagements());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, second.id);  // latest change first
  EXPECT_EQ(list[0].clientDisplayName, std::nullopt);
  EXPECT_EQ(list[1].id, first.id);
  EXPECT_EQ(list[1].clientDisplayName, "Acme");

  const auto dropped = wait(service().load(cancelled.id));
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->record.status, "cancelled");
  const auto orphan = wait(service().load(second.id));
  ASSERT_TRUE(orphan);
  EXPECT_EQ(orphan->customer, std::nullopt);

  // Two clients answering to one key: no customer rather than either of them.
  proxy_->rewrite = [](const testing::ProxyRequest& r, testing::ProxyAnswer& a) {
    if (r.target.starts_with("/rest/v1/clients?") && r.target.find("client_id=eq.") != std::string::npos) {
      auto rows = base::Json::parse(a.body);
      if (rows.is_array() && rows.size() == 1) {
        rows.push_back(rows[0]);
        a.body = rows.dump();
      }
    }
  };
  const auto twice = wait(service().load(first.id));
  proxy_->rewrite = nullptr;
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->customer, std::nullopt);
  EXPECT_EQ(twice->record.clientDisplayName, std::nullopt);
  EXPECT_EQ(wait(service().load("no-such-id")), std::nullopt);
}

TEST_F(EngagementBackendTest, LinksBuildsAndTheirTitles) {
  const auto e = wait(service().create(std::nullopt, std::nullopt, "Welder", "redesign"));
  const std::string frame = newBom(org_, "Frame weldment", "");
  const std::string spare = newBom(org_, "Spare fixture", "C");
  const std::string record = value(
      "insert into public.bom_records (organization_id, name, bom_type, version) "
      "values ($1::uuid, 'Welder eBOM', 'engineering', '3') returning id::text",
      {org_});
  const auto first = wait(service().attachAssemblyBom(std::stoll(frame), e.id));
  const auto again = wait(service().attachAssemblyBom(std::stoll(frame), e.id));
  EXPECT_NE(first.id, again.id);
  wait(service().attachAssemblyBom(std::stoll(spare), e.id));
  const auto imported = wait(service().attachBomRecord(std::stoll(record), e.id, "ebom"));
  EXPECT_EQ(imported.role, "ebom");
  sql("delete from public.assembly_boms where id = $1::bigint", {spare});
  newBuild(frame, "complete");
  newBuild(frame, "in_progress");
  newBuild(frame, "cancelled");

  auto bundle = wait(service().load(e.id));
  ASSERT_TRUE(bundle);
  ASSERT_EQ(bundle->boms.size(), 4u);
  // Newest first; each link named from its own BOM.
  EXPECT_EQ(bundle->boms[0].displayTitle(), "Welder eBOM");
  EXPECT_EQ(bundle->boms[0].revision, "3");
  EXPECT_EQ(bundle->boms[1].displayTitle(), "Assembly BOM " + spare);
  EXPECT_EQ(bundle->boms[1].revision, std::nullopt);
  EXPECT_EQ(bundle->boms[2].displayTitle(), "Frame weldment");
  EXPECT_EQ(bundle->boms[2].revision, "A");
  EXPECT_EQ(bundle->boms[3].id, first.id);
  EXPECT_EQ(bundle->protoBuildCount, 2);
  EXPECT_TRUE(bundle->missingBoms().empty());

  wait(service().detachBom(first.id));
  EXPECT_EQ(wait(service().listBoms(e.id)).size(), 3u);
  EXPECT_EQ(value("select count(*)::text from public.assembly_boms where id = $1::bigint", {frame}),
            "1");
  // A BOM of another organization cannot be linked.
  const std::string foreignBom = newBom(otherOrg_, "Not ours");
  EXPECT_ANY_THROW(wait(service().attachAssemblyBom(std::stoll(foreignBom), e.id)));
}

using EngagementRowCapTest = testing::RowCapped<EngagementBackendTest>;

// More engagements and builds than one answer of the server holds: all listed, all counted.
TEST_F(EngagementRowCapTest, ListsAndCountsPastTheRowCap) {
  const int n = pastCap();
  std::string last;
  for (int i = 0; i < n; ++i)
    last = wait(service().create(std::nullopt, std::nullopt, "E" + std::to_string(i), "dfm")).id;
  EXPECT_EQ(wait(service().listEngagements()).size(), static_cast<std::size_t>(n));

  const std::string frame = newBom(org_, "Frame");
  wait(service().attachAssemblyBom(std::stoll(frame), last));
  for (int i = 0; i < n; ++i) newBuild(frame, "complete");
  const auto bundle = wait(service().load(last));
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->protoBuildCount, n);
}

TEST_F(EngagementBackendTest, AdvanceCyclesAndTicks) {
  const auto e = wait(service().create(std::nullopt, std::nullopt, "Line", "dfm"));
  auto bundle = *wait(service().load(e.id));
  GateAdvance step = wait(service().advanceGate(bundle));
  EXPECT_TRUE(step.ok);
  EXPECT_EQ(column("engagements", "gate", e.id), "concept");
  EXPECT_EQ(column("engagements", "status", e.id), "active");

  sql("update public.engagements set gate = 'pilot' where id = $1", {e.id});
  bundle = *wait(service().load(e.id));
  step = wait(service().advanceGate(bundle));
  EXPECT_EQ(step.message, "Finish 5 cutover checks first.");
  EXPECT_EQ(column("engagements", "gate", e.id), "pilot");
  for (const auto& item : bundle.cutover) wait(service().setCutoverDone(item.id, true));
  bundle = *wait(service().load(e.id));
  EXPECT_EQ(bundle.openCutover(), 0);
  EXPECT_TRUE(wait(service().advanceGate(bundle)).ok);
  wait(service().setCutoverDone(bundle.cutover[0].id, false));
  bundle = *wait(service().load(e.id));
  EXPECT_EQ(bundle.record.gate, "cutover");
  step = wait(service().advanceGate(bundle));
  EXPECT_TRUE(step.ok);
  EXPECT_EQ(column("engagements", "gate", e.id), "complete");
  EXPECT_EQ(column("engagements", "status", e.id), "complete");
  EXPECT_EQ(wait(service().advanceGate(*wait(service().load(e.id)))).message,
            "Engagement is already complete.");

  EngagementDeliverable d = bundle.deliverables.back();
  for (const char* expected : {"review", "accepted", "draft"}) {
    wait(service().cycleDeliverable(d));
    d.status = column("engagement_deliverables", "status", d.id);
    EXPECT_EQ(d.status, expected);
  }
  d.status = "signed";
  wait(service().cycleDeliverable(d));
  EXPECT_EQ(column("engagement_deliverables", "status", d.id), "draft");
  // Stamped in UTC: a local time without its zone would sit hours away from now.
  EXPECT_EQ(value("select (abs(extract(epoch from now() - updated_at)) < 600)::text "
                  "from public.engagement_deliverables where id = $1",
                  {d.id}),
            "true");
}

TEST_F(EngagementBackendTest, CustomerSearchRunsOverEveryClientOfTheOrganization) {
  // 500 companies sort ahead of "Zeta Works" from Z to A, so the first 80 never hold it.
  sql("insert into public.clients (organization_id, client_id, company_name) "
      "select $1::uuid, 'FILL-' || n, 'Zz Filler ' || lpad(n::text, 3, '0') "
      "from generate_series(1, 500) n",
      {org_});
  const std::string zeta = newCompany(org_, "Zeta Works", "ZW-4471");
  newCompany(otherOrg_, "Zeta Works Abroad");
  sql("insert into public.clients (organization_id, client_id, company_name) "
      "values ($1::uuid, '', 'Zeta Keyless')",
      {org_});

  const auto all = wait(service().listCustomers(""));
  EXPECT_EQ(all.size(), 80u);
  EXPECT_EQ(all.front().displayName, "Zz Filler 500");

  for (const std::string query : {"zeta works", "  ZETA ", "zw-44"}) {
    const auto found = wait(service().listCustomers(query));
    ASSERT_EQ(found.size(), 1u) << query;
    EXPECT_EQ(found[0].displayName, "Zeta Works");
    EXPECT_EQ(found[0].clientId, zeta);
    EXPECT_TRUE(found[0].id);
  }
  // Wildcards are letters like any other.
  EXPECT_TRUE(wait(service().listCustomers("%")).empty());
  EXPECT_TRUE(wait(service().listCustomers("z_ta")).empty());
  EXPECT_EQ(wait(service().listCustomers("filler 00")).size(), 9u);
  // Naming an organization one is no member of finds nothing there.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = otherOrg_, .role = "owner"});
  EXPECT_TRUE(wait(service().listCustomers("zeta")).empty());
  EXPECT_TRUE(wait(service().listCustomers("")).empty());
}

TEST_F(EngagementBackendTest, ShortSearchesFindWhatAPlainScanOfEveryClientFinds) {
  // From Z to A: Ärger and Zeta, then 350 yards (more than the first few hundred clients), then
  // 100 Blitz companies and the rest; a short query matches among the first clients, after them,
  // or both, and more than the 80 of a page.
  sql("insert into public.clients (organization_id, client_id, company_name) "
      "select $1::uuid, 'Y-' || n, 'Yard ' || lpad(n::text, 3, '0') from generate_series(1, 350) n "
      "union all select $1::uuid, 'B-' || n, 'Blitz ' || n from generate_series(1, 100) n",
      {org_});
  sql("insert into public.clients (organization_id, client_id, company_name, first_name, "
      "last_name) values "
      "($1::uuid, 'ZW-1', 'Zeta Works', null, null), "
      "($1::uuid, 'AE-1', 'Ärger GmbH', 'Jörg', 'Łukasz'), "
      "($1::uuid, 'PC-1', '100% Parts', null, null), "
      "($1::uuid, 'US-1', 'under_score Ltd', 'a_b', 'c%d'), "
      "($1::uuid, 'BS-1', 'Back\\slash', null, null), "
      "($1::uuid, 'ST-1', 'Straße Ωmega', null, null), "
      "($1::uuid, 'EC-1', '  ÉCOLE  ', null, null), "
      "($1::uuid, 'NN-1', null, 'Ann', 'Ödegaard'), "
      "($1::uuid, 'EM-1', '', '  Bo ', null), "
      "($1::uuid, 'zq-9', null, null, null), "
      "($1::uuid, '', 'Zeta Keyless', null, null)",
      {org_});
  newCompany(otherOrg_, "Zeta Abroad", "ZA-1");

  // Every one and two characters of the clients' texts, and a few that differ in case or hold none.
  std::vector<std::string> queries = {"ZE", " Z ", "ÄR", "é", "Ω", "SS", "%%", "\\\\", "x", "Yx"};
  for (const auto& row : sql(
           "select distinct substr(t, i, len) as q from (select "
           "public.engagement_customer_search_text(company_name, first_name, last_name, "
           "client_id) as t from public.clients where organization_id = $1::uuid) s, "
           "generate_series(1, length(t)) i, (values (1), (2)) l(len)",
           {org_}))
    queries.push_back(row["q"].get<std::string>());

  for (const auto& query : queries) {
    std::vector<std::string> expected;
    for (const auto& row : sql(
             "select client_id from public.clients c where c.organization_id = $1::uuid and "
             "c.client_id <> '' and strpos(public.engagement_customer_search_text(c.company_name, "
             "c.first_name, c.last_name, c.client_id), lower(btrim($2))) > 0 "
             "order by c.company_name desc nulls last, c.id desc limit 80",
             {org_, query}))
      expected.push_back(row["client_id"].get<std::string>());
    const auto refs = wait(service().listCustomers(query));
    std::vector<std::string> found;
    for (const auto& ref : refs) found.push_back(ref.clientId);
    EXPECT_EQ(found, expected) << "query \"" << query << "\"";
  }
  // One among the first clients, one after the yards.
  EXPECT_EQ(wait(service().listCustomers("Ö")).size(), 2u);
}

TEST_F(EngagementBackendTest, AnotherOrganizationsRowsAreNeitherReadNorChanged) {
  const std::string theirs = value(
      "insert into public.engagements (organization_id, name) values ($1::uuid, 'Theirs') "
      "returning id",
      {otherOrg_});
  const std::string deliverable = value(
      "insert into public.engagement_deliverables (engagement_id, title) values ($1, 'D') "
      "returning id",
      {theirs});
  const std::string item = value(
      "insert into public.engagement_cutover_items (engagement_id, title) values ($1, 'C') "
      "returning id",
      {theirs});
  const std::string link = value(
      "insert into public.engagement_boms (engagement_id, assembly_bom_id) values ($1, $2::bigint) "
      "returning id",
      {theirs, newBom(otherOrg_, "Their BOM")});
  EXPECT_EQ(column("engagement_boms", "organization_id", link), otherOrg_);

  EXPECT_EQ(wait(service().load(theirs)), std::nullopt);
  EXPECT_TRUE(wait(service().listBoms(theirs)).empty());
  EXPECT_TRUE(wait(service().listDeliverables(theirs)).empty());
  wait(service().cycleDeliverable({.id = deliverable, .title = "D", .status = "draft"}));
  wait(service().setCutoverDone(item, true));
  wait(service().detachBom(link));
  EngagementRecord forged = EngagementRecord::fromMap({{"id", theirs}, {"organization_id", org_}});
  forged.gate = "complete";
  wait(service().update(forged));
  EXPECT_EQ(column("engagement_deliverables", "status", deliverable), "draft");
  EXPECT_EQ(column("engagement_cutover_items", "is_done", item), "false");
  EXPECT_EQ(column("engagement_boms", "id", link), link);
  EXPECT_EQ(column("engagements", "gate", theirs), "intake");
  // Nor does a link of ours attach to their engagement.
  EXPECT_ANY_THROW(wait(service().attachAssemblyBom(std::stoll(newBom(org_, "Ours")), theirs)));
}

TEST_F(EngagementBackendTest, AViewerReadsButTheBackendRefusesTheirWrites) {
  const auto e = wait(service().create(std::nullopt, std::nullopt, "Guarded", "dfm"));
  const auto item = wait(service().load(e.id))->cutover.front();
  const std::string bom = newBom(org_, "Guarded BOM");
  signInMember("viewer", "technician");

  ASSERT_TRUE(wait(service().load(e.id)));
  expectFailure([&] { wait(service().setCutoverDone(item.id, true)); },
                "requires edit access to Inventory ops");
  EXPECT_ANY_THROW(wait(service().attachAssemblyBom(std::stoll(bom), e.id)));
  EXPECT_ANY_THROW(wait(service().create(std::nullopt, std::nullopt, "Mine", "dfm")));
  EXPECT_EQ(column("engagement_cutover_items", "is_done", item.id), "false");
}

}  // namespace
}  // namespace app
