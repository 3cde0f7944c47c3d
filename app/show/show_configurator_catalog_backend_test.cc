// The configurator's product list against the local backend: only the organization's products,
// each with its own views, the older column set, and a views read that fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/testing/proxied_owner_backend_test.h"
#include "app/show/show_configurator_catalog.h"
#include "base/future.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

std::vector<ShowMachineSummary> listMachines() {
  return wait(ShowCatalogService::instance().listMachines());
}

// Tests seed rows with SQL and read them back through proxy_, which records requests and has hooks
// to alter an answer (rewrite) or replace it (intercept).
class ShowCatalogBackendTest : public testing::ProxiedOwnerBackendTest {
 protected:
  ShowCatalogBackendTest()
      : ProxiedOwnerBackendTest({.tag = "showcatalog", .otherOrganization = true}) {}

  // An empty bomId is stored as NULL through nullif. The random slug spares each test from
  // choosing one.
  std::string product(const std::string& org, const std::string& name, bool published = true,
                      const std::string& bomId = "") {
    return value(
        "insert into public.show_machines (organization_id, slug, name, published, "
        "assembly_bom_id) values ($1::uuid, md5(random()::text), $2, $3::boolean, "
        "nullif($4, '')::bigint) returning id::text",
        {org, name, published ? "true" : "false", bomId});
  }
  // position is passed as JSON text, so a test can store valid JSON that is not a point.
  void view(const std::string& org, const std::string& machine, const std::string& name,
            int sortOrder, const std::string& position = "[1, 2, 3]") {
    sql("insert into public.show_views (organization_id, machine_id, name, sort_order, position) "
        "values ($1::uuid, $2::uuid, $3, $4::int, $5::jsonb)",
        {org, machine, name, std::to_string(sortOrder), position});
  }
  // Counts since the start of the test, so a test that lists more than once compares with an
  // earlier count. The "?" in the prefix keeps out tables whose names merely begin the same.
  std::size_t requestsTo(const std::string& table) {
    std::size_t n = 0;
    for (const auto& r : proxy_->seen())
      if (r.target.starts_with("/rest/v1/" + table + "?")) ++n;
    return n;
  }
  static std::vector<std::string> viewNames(const ShowMachineSummary& s) {
    std::vector<std::string> out;
    for (const auto& v : s.views) out.push_back(v.name);
    return out;
  }
  static std::vector<std::string> names(const std::vector<ShowMachineSummary>& list) {
    std::vector<std::string> out;
    for (const auto& s : list) out.push_back(s.name);
    return out;
  }
};

TEST_F(ShowCatalogBackendTest, WithoutAnOrganizationNothingIsAsked) {
  // With a product stored, an empty list can only come from the missing organization, not from an
  // empty table.
  product(org_, "Loader");
  AuthService::instance().setOrganizationContext(std::nullopt);
  const std::size_t before = proxy_->seen().size();
  EXPECT_TRUE(listMachines().empty());
  // An organization with an empty id takes the other half of the same check and must also send no
  // request.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = "", .role = "owner"});
  EXPECT_TRUE(listMachines().empty());
  EXPECT_EQ(proxy_->seen().size(), before);
}

TEST_F(ShowCatalogBackendTest, ListsTheOrganizationsProductsWithTheirOwnViews) {
  const std::string bom = value(
      "insert into public.assembly_boms (organization_id, name) values ($1::uuid, 'Body') "
      "returning id::text",
      {org_});
  // Unpublished and with a BOM id, so one row checks both that published does not filter and that
  // the id is carried over.
  const std::string alpha = product(org_, "Alpha", false, bom);
  const std::string zeta = product(org_, "Zeta");
  product(org_, "Mid");
  // Interleaved across the two products.
  view(org_, alpha, "A9", 9);
  view(org_, zeta, "Z8", 8);
  // Valid JSON but not a point: the view must stay in the list and take the fallback position
  // checked below.
  view(org_, alpha, "A5", 5, R"("not a point")");
  view(org_, zeta, "Z1", 1);
  const std::string theirs = product(otherOrg_, "Theirs");
  view(otherOrg_, theirs, "Other", 10);

  const auto list = listMachines();
  ASSERT_EQ(names(list), (std::vector<std::string>{"Zeta", "Mid", "Alpha"}));
  // Views come by descending sort_order, so 8 precedes 1 although neither was inserted next to the
  // other.
  EXPECT_EQ(viewNames(list[0]), (std::vector<std::string>{"Z8", "Z1"}));
  EXPECT_TRUE(list[1].views.empty());
  EXPECT_EQ(viewNames(list[2]), (std::vector<std::string>{"A9", "A5"}));
  EXPECT_EQ(list[2].id, alpha);
  EXPECT_EQ(list[2].assemblyBomId, std::stoll(bom)) << "unpublished products are listed too";
  EXPECT_EQ(list[2].catalogKind, "equipment");
  EXPECT_EQ(list[2].views[0].position, (ShowCameraView::Vec3{1, 2, 3}));
  EXPECT_EQ(list[2].views[1].position, (ShowCameraView::Vec3{6.4, 3.2, 6.8}));
  EXPECT_NE(list[2].views[0].id, "view") << "a stored view keeps its row id";
  // Three product ids fit in a single batch of 150.
  EXPECT_EQ(requestsTo("show_views"), 1u) << "one views read for every product";
}

TEST_F(ShowCatalogBackendTest, ALargeCatalogIsListedWholeWithEveryView) {
  // More rows than the server answers at once, and more product ids than fit one request line;
  // the first product alone has more views than one answer holds.
  sql("with m as (insert into public.show_machines (organization_id, slug, name) "
      "select $1::uuid, md5(random()::text), 'P' || lpad(n::text, 4, '0') "
      "from generate_series(1, 2000) n returning id, name) "
      "insert into public.show_views (organization_id, machine_id, name, sort_order) "
      "select $1::uuid, m.id, m.name || v.label, v.rank from m, "
      "(values ('-low', 1), ('-high', 2)) v(label, rank)",
      {org_});
  // These 1100 views all share sort_order 0, so only the id tie-break keeps their pages from
  // overlapping or skipping rows. They sort after the product's own two views, ranked 2 and 1.
  sql("insert into public.show_views (organization_id, machine_id, name, sort_order) "
      "select $1::uuid, id, 'extra', 0 from public.show_machines, generate_series(1, 1100) "
      "where organization_id = $1::uuid and name = 'P0001'",
      {org_});
  const auto list = listMachines();
  ASSERT_EQ(list.size(), 2000u);
  EXPECT_EQ(list.front().name, "P2000");
  EXPECT_EQ(list.back().name, "P0001");
  // The 1100 extra views plus "-low" and "-high".
  EXPECT_EQ(list.back().views.size(), 1102u);
  for (const auto& s : list) {
    std::vector<std::string> first = viewNames(s);
    // Cuts the extras off P0001. A product with fewer than two views would be padded with empty
    // names and fail the comparison.
    first.resize(2);
    ASSERT_EQ(first, (std::vector<std::string>{s.name + "-high", s.name + "-low"}));
  }
}

TEST_F(ShowCatalogBackendTest, NullColumnsReadAsTheirDefaultsAndABadValueEmptiesTheList) {
  product(org_, "Loader");
  // Puts the replacement into one column of every product row on its way back, leaving the
  // database untouched. Each call overwrites the previous hook, so just one column is altered at a
  // time. The hook runs after this lambda has returned, hence the captures by value.
  auto nullOut = [this](std::string column, Json replacement) {
    proxy_->rewrite = [column, replacement](const testing::ProxyRequest& r,
                                            testing::ProxyAnswer& a) {
      if (!r.target.starts_with("/rest/v1/show_machines?")) return;
      Json rows = Json::parse(a.body);
      for (Json& row : rows) row[column] = replacement;
      a.body = rows.dump();
    };
  };
  nullOut("name", nullptr);
  auto list = listMachines();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Product");
  nullOut("catalog_kind", nullptr);
  list = listMachines();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].catalogKind, "equipment");
  // A string where an integer is required makes fromRow throw, and listMachines turns that into an
  // empty list.
  nullOut("assembly_bom_id", "7");
  EXPECT_TRUE(listMachines().empty());
}

TEST_F(ShowCatalogBackendTest, ABackendWithoutTheNewerColumnsIsReadWithTheShortList) {
  const std::string bom = value(
      "insert into public.assembly_boms (organization_id, name) values ($1::uuid, 'Body') "
      "returning id::text",
      {org_});
  // The stored BOM id matters: its absence from the result shows that the row came from the short
  // column list.
  const std::string id = product(org_, "Loader", true, bom);
  view(org_, id, "Front", 1);
  struct Case {
    const char* label;
    int status;
    const char* body;
    bool listed;
  } cases[] = {
      {"unknown column", 400,
       R"({"code":"42703","message":"column show_machines.catalog_kind does not exist"})", true},
      {"column not in the schema cache", 400,
       R"({"code":"PGRST204","message":"Could not find the 'catalog_kind' column"})", true},
      {"another failure", 503, R"({"message":"backend away"})", false},
  };
  for (const Case& c : cases) {
    // Only a read that names catalog_kind gets the canned error. The short read does not name it,
    // so it passes through to the real backend.
    proxy_->intercept =
        [&c](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
      if (r.target.starts_with("/rest/v1/show_machines?") &&
          r.target.find("catalog_kind") != std::string::npos)
        return testing::ProxyAnswer{c.status, c.body};
      return std::nullopt;
    };
    // The proxy's record grows over all the cases, so each case checks the difference from this
    // count.
    const std::size_t before = requestsTo("show_machines");
    const auto list = listMachines();
    if (!c.listed) {
      EXPECT_TRUE(list.empty()) << c.label;
      EXPECT_EQ(requestsTo("show_machines") - before, 1u) << c.label << ": no second read";
      continue;
    }
    // One refused full read and one short read.
    EXPECT_EQ(requestsTo("show_machines") - before, 2u) << c.label;
    ASSERT_EQ(list.size(), 1u) << c.label;
    EXPECT_EQ(list[0].name, "Loader");
    EXPECT_EQ(list[0].catalogKind, "equipment") << c.label;
    EXPECT_FALSE(list[0].assemblyBomId) << c.label;
    EXPECT_EQ(viewNames(list[0]), (std::vector<std::string>{"Front"})) << c.label;
  }
}

TEST_F(ShowCatalogBackendTest, AFailedViewsReadListsTheProductsWithoutViews) {
  const std::string id = product(org_, "Loader");
  view(org_, id, "Front", 1);
  // Only the views request fails; the product read still reaches the backend.
  proxy_->intercept = [](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    if (r.target.starts_with("/rest/v1/show_views?"))
      return testing::ProxyAnswer{503, R"({"message":"backend away"})"};
    return std::nullopt;
  };
  const auto list = listMachines();
  // The product survives because loadViews handles its own error and returns an empty map.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Loader");
  EXPECT_TRUE(list[0].views.empty());
}

}  // namespace
}  // namespace app
