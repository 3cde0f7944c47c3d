// The storefront's backend calls against the local backend: one address space across
// organizations, what a signed-out visitor sees, live stock, the BOM import, extra storefronts
// within the organization, request lists and counts, decisions and promotion.
#include <gtest/gtest.h>

#include <string>

#include "app/services/testing/proxied_owner_backend_test.h"
#include "app/show/show_requests_service.h"
#include "app/show/show_storefront_service.h"
#include "app/show/show_storefronts_service.h"
#include "base/future.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

// The tests call the real service singletons, whose traffic passes through a proxy to the local
// backend, while rows are prepared and checked directly in SQL. The proxy records requests and can
// fail, hold or rewrite them, which lets a test tell a refusal by the database from one made
// before any request was sent. ShowServicesBackendTest supplies the helpers for products,
// storefronts and faults, and ShowRequestsBackendTest adds seeding for the request tables.
// Signed-in tests run as the owner of one organization, with a second one present to show where
// the boundaries lie.
ShowStorefrontService& store() {
  return ShowStorefrontService::instance();
}
ShowStorefrontsService& storefronts() {
  return ShowStorefrontsService::instance();
}
ShowRequestsService& requests() {
  return ShowRequestsService::instance();
}

// Waits for a save and returns the message of its failure. A save that succeeds gives an empty
// string, so comparing with an expected message also fails when no error came.
std::string failureOf(base::Future<ShowStorefrontRecord> f) {
  try {
    wait(std::move(f));
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

class ShowServicesBackendTest : public testing::ProxiedOwnerBackendTest {
 protected:
  ShowServicesBackendTest() : ProxiedOwnerBackendTest({.tag = "show", .otherOrganization = true}) {}

  void SetUp() override {
    ProxiedOwnerBackendTest::SetUp();
    // A skip or fatal failure in the base set-up does not stop this method by itself; without the
    // return the query below would run against a backend that may not be there.
    if (IsSkipped() || HasFatalFailure()) return;
    // Addresses are shared by all organizations, so a random one keeps rows of other tests or
    // earlier runs from colliding with this test's.
    slug_ = "shop-" + value("select substr(md5(random()::text), 1, 10)");
  }
  // Writes the organization's main address straight into its row, past the service's own checks.
  // An empty slug is stored as null, which means no address.
  void setPrimary(const std::string& org, const std::string& slug, bool enabled = true) {
    sql("update public.organizations set show_slug = nullif($2, ''), show_store_enabled = "
        "$3::boolean where id = $1",
        {org, slug, enabled ? "true" : "false"});
  }
  // Inserts a product and returns its id. The insert selects every column from the JSON record, so
  // column defaults do not apply and required values must be spelled out. The built object is
  // merged on the right and wins over the caller's keys; only the keys wrapped in coalesce, such
  // as access_mode, can be set through extra, while a sort_order passed in would still become 0.
  std::string product(const std::string& slug, Json extra = Json::object()) {
    extra["organization_id"] = org_;
    extra["slug"] = slug;
    // A product without a name is named after its slug, and one that says nothing about publishing
    // is published.
    if (!extra.contains("name")) extra["name"] = slug;
    if (!extra.contains("published")) extra["published"] = true;
    return value(
        "insert into public.show_machines select * from jsonb_populate_record("
        "null::public.show_machines, $1::jsonb || jsonb_build_object('id', "
        "gen_random_uuid(), 'created_at', now(), 'updated_at', now(), 'option_groups', "
        "coalesce($1::jsonb -> 'option_groups', '[]'), 'images', '[]'::jsonb, 'views', "
        "'[]'::jsonb, 'product_kind', coalesce($1::jsonb ->> 'product_kind', 'machine'), "
        "'access_mode', coalesce($1::jsonb ->> 'access_mode', 'public'), 'display_mode', "
        "'auto', 'catalog_kind', 'equipment', 'currency', 'USD', 'sort_order', 0, "
        "'min_order_qty', 1, 'buyable', false, 'quotable', true, 'configurable', true, "
        "'show_part_number', coalesce(($1::jsonb ->> 'show_part_number')::boolean, "
        "false), 'allow_embed', true)) returning id::text",
        {extra.dump()});
  }
  // Looks through every request recorded so far, so a check that something was not asked has to
  // come before the step that asks it.
  bool asked(const std::string& part) {
    for (const auto& r : proxy_->seen())
      if (r.target.find(part) != std::string::npos) return true;
    return false;
  }
  // Answers 503 for each request whose target contains the text and lets the others through. There
  // is one interceptor, so a second call replaces the first and the earlier target works again.
  void failRequestsTo(const std::string& part) {
    proxy_->intercept =
        [part](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
      if (r.target.find(part) != std::string::npos)
        return testing::ProxyAnswer{503, R"({"message":"backend away"})"};
      return std::nullopt;
    };
  }
  // Ends the backend session first, then clears the organization and user that the app holds for
  // itself. The SQL helpers keep working afterwards, so a test can still change rows as a visitor
  // looks on.
  void becomeVisitor() {
    wait(SupaLoom::client()->auth().signOut());
    AuthService::instance().setOrganizationContext(std::nullopt);
    AuthService::instance().setCurrentUser(std::nullopt);
  }
  // Inserts an extra storefront directly, which allows a row for the other organization that the
  // signed-in owner's service would not create.
  std::string extraStorefront(const std::string& org, const std::string& slug) {
    return value(
        "insert into public.show_storefronts (organization_id, slug, name) values "
        "($1::uuid, $2, 'Extra') returning id::text",
        {org, slug});
  }

  std::string slug_;
};

TEST_F(ShowServicesBackendTest, OneAddressSpaceAcrossOrganizations) {
  setPrimary(org_, slug_);
  const std::string extra = extraStorefront(org_, slug_ + "-x");
  extraStorefront(otherOrg_, slug_ + "-other");
  struct Case {
    std::string slug;
    // Lets the organization's own main address pass as free, as when its settings are saved
    // unchanged. It does not help with another organization's address.
    bool allowOwnPrimary;
    // The id of the storefront being edited, so that its present address is not held against it.
    // An id that matches nothing changes nothing.
    std::optional<std::string> ignore;
    bool free;
  } cases[] = {
      {" " + slug_ + " ", true, std::nullopt, true},  {slug_, false, std::nullopt, false},
      {slug_ + "-x", false, std::nullopt, false},     {slug_ + "-x", false, extra, true},
      {slug_ + "-other", false, std::nullopt, false}, {slug_ + "-other", true, "whatever", false},
      {slug_ + "-free", false, std::nullopt, true},   {"  ", true, std::nullopt, false},
  };
  // Own main address: free with allowOwnPrimary even with spaces around it, taken without. The
  // "-x" address is free only when its own row is ignored, "-other" is taken either way, and a
  // blank address is never free.
  for (const Case& c : cases)
    EXPECT_EQ(wait(store().isSlugAvailable(c.slug, c.allowOwnPrimary, c.ignore)), c.free)
        << c.slug << " " << c.allowOwnPrimary;
  // The other organization's main address blocks ours just as its extra storefronts do.
  setPrimary(otherOrg_, slug_ + "-theirs");
  EXPECT_FALSE(wait(store().isSlugAvailable(slug_ + "-theirs")));
  failRequestsTo("show_slug_holder");
  EXPECT_TRUE(wait(store().isSlugAvailable(slug_ + "-theirs"))) << "a failed check counts as free";
  // The check failed open, yet the address key refuses the second holder.
  EXPECT_EQ(failureOf(storefronts().save({.slug = slug_ + "-theirs", .name = "Ours"})),
            "\u201c" + slug_ + "-theirs\u201d is already taken");
}

TEST_F(ShowServicesBackendTest, TwoOrganizationsSavingOneAddressAtOnce) {
  // Our check passes; the other organization takes the address before our insert lands.
  proxy_->policy = [](const testing::ProxyRequest& r) {
    // Holds only the insert. The availability check must go through, or the save would never reach
    // the point where the two organizations race.
    return r.method == "POST" && r.target.starts_with("/rest/v1/show_storefronts")
               ? testing::FaultProxy::Step::kHold
               : testing::FaultProxy::Step::kForward;
  };
  auto ours = storefronts().save({.slug = slug_, .name = "Ours"});
  while (proxy_->heldCount() == 0) g_main_context_iteration(nullptr, true);
  // Runs while our insert is held at the proxy, so the address changes hands after the check and
  // before the insert.
  setPrimary(otherOrg_, slug_);
  // Cleared before the release so that later requests are not held in turn.
  proxy_->policy = nullptr;
  proxy_->releaseHeld();
  EXPECT_EQ(failureOf(std::move(ours)), "\u201c" + slug_ + "\u201d is already taken");
  // The losing insert leaves no storefront behind, and the address key names the other
  // organization as holder.
  EXPECT_EQ(value("select count(*)::text from public.show_storefronts where slug = $1", {slug_}),
            "0");
  EXPECT_EQ(value("select organization_id::text from app_private.show_slugs where slug = $1", {slug_}),
            otherOrg_);
}

TEST_F(ShowServicesBackendTest, ExtraStorefrontsSaveListAndRemoveWithinTheOrganization) {
  // The slug is trimmed, lowercased, its space turned into a hyphen and the "!" dropped, so "
  // Trailers! " after the random part ends in "-trailers". The name is trimmed, and a headline of
  // spaces is stored as none.
  const auto saved = wait(storefronts().save({.slug = "  " + slug_ + " Trailers! ",
                                              .name = " Acme ",
                                              .headline = " ",
                                              .companyCode = "E1"}));
  EXPECT_EQ(saved.slug, slug_ + "-trailers");
  EXPECT_EQ(saved.name, "Acme");
  EXPECT_FALSE(saved.headline);
  EXPECT_EQ(saved.companyCode, "E1");
  // Its own address does not count against it.
  const auto edited = wait(storefronts().save(
      {.id = saved.id, .slug = saved.slug, .name = "Acme 2", .isEnabled = false}));
  EXPECT_FALSE(edited.isEnabled);
  // Main and extra addresses share one space even inside a single organization, so its own main
  // address cannot be used again for an extra storefront.
  setPrimary(org_, slug_);
  EXPECT_EQ(failureOf(storefronts().save({.slug = slug_, .name = "Mine"})),
            "\u201c" + slug_ + "\u201d is already taken");
  proxy_->seen();
  const std::size_t before = proxy_->seen().size();
  // Nothing is left of " !! " once it is normalized, so the save fails before the network is
  // touched.
  EXPECT_EQ(failureOf(storefronts().save({.slug = " !! ", .name = "x"})), "Pick a store address");
  EXPECT_EQ(proxy_->seen().size(), before) << "a blank address makes no request";
  // The edit updated the row instead of adding one, and the refused saves left nothing.
  EXPECT_EQ(wait(storefronts().list()).size(), 1u);

  const std::string theirs = extraStorefront(otherOrg_, slug_ + "-o");
  // Removing another organization's storefront raises no error; it simply matches no row, which is
  // why the test counts the row afterwards.
  wait(storefronts().remove(theirs));
  EXPECT_EQ(
      value("select count(*)::text from public.show_storefronts where id = $1::uuid", {theirs}),
      "1");
  wait(storefronts().remove(saved.id));
  EXPECT_TRUE(wait(storefronts().list()).empty());
  // Removal also gives the address back.
  EXPECT_TRUE(wait(store().isSlugAvailable(slug_ + "-trailers", false)));
}

TEST_F(ShowServicesBackendTest, AVisitorSeesOnlyEnabledStoresAndPublicProducts) {
  setPrimary(org_, slug_);
  // Has a part number but does not ask for it to be shown, in contrast to "numbered" below; a
  // visitor must see the number only on the latter.
  product("press", {{"name", "Press"}, {"model_number", "P-1"}, {"category", "Presses"}});
  product("draft", {{"published", false}});
  product("private", {{"access_mode", "private"}});
  product("numbered", {{"model_number", "N-9"}, {"show_part_number", true}});
  becomeVisitor();
  auto page = wait(store().resolveCatalog(" " + slug_ + " "));
  ASSERT_TRUE(page);
  std::vector<std::string> slugs;
  for (const auto& p : page->items) slugs.push_back(p.slug);
  // Sorted so that the check does not depend on the catalog's own order.
  std::sort(slugs.begin(), slugs.end());
  EXPECT_EQ(slugs, (std::vector<std::string>{"numbered", "press"}));
  for (const auto& p : page->items)
    EXPECT_EQ(p.modelNumber.has_value(), p.slug == "numbered") << p.slug;
  // "numbered" has no category, and it adds no blank entry to the list.
  EXPECT_EQ(page->categories, (std::vector<std::string>{"Presses"}));
  EXPECT_TRUE(wait(store().resolveProduct(slug_, "press")));
  EXPECT_FALSE(wait(store().resolveProduct(slug_, "draft")));
  EXPECT_FALSE(wait(store().resolveProduct(slug_, "private")));
  // "Demo" leads to the demo catalog even while the backend is answering.
  EXPECT_EQ(wait(store().resolveCatalog("Demo"))->storefront.slug, "northline");
  // A blank store or product slug is answered with nothing and without a request.
  const std::size_t before = proxy_->seen().size();
  EXPECT_FALSE(wait(store().resolveCatalog("  ")));
  EXPECT_FALSE(wait(store().resolveProduct(slug_, " ")));
  EXPECT_EQ(proxy_->seen().size(), before);

  // Switching the store off hides its products too, even for someone who knows their addresses.
  setPrimary(org_, slug_, false);
  EXPECT_FALSE(wait(store().resolveCatalog(slug_)));
  EXPECT_FALSE(wait(store().resolveProduct(slug_, "press")));
  // When the call fails, a real store comes back as nothing instead of being replaced by demo
  // products; only the demo address still gets its four items.
  failRequestsTo("/rpc/resolve_show_catalog");
  EXPECT_FALSE(wait(store().resolveCatalog(slug_)));
  EXPECT_EQ(wait(store().resolveCatalog("northline"))->items.size(), 4u);
}

TEST_F(ShowServicesBackendTest, LiveAvailabilityFromTheFinishedPartAndItsFallback) {
  setPrimary(org_, slug_);
  // Stock is reached in steps: the product names a BOM, the BOM names its finished part, and the
  // part holds the quantity of 3 expected below.
  const std::string part = value(
      "insert into public.parts (organization_id, part_number, quantity) values ($1::uuid, "
      "'PRESS', 3) returning id::text",
      {org_});
  const std::string bom = value(
      "insert into public.assembly_boms (organization_id, name, finished_part_id) values "
      "($1::uuid, 'Press BOM', $2::bigint) returning id::text",
      {org_, part});
  product("press", {{"assembly_bom_id", std::stoll(bom)}, {"lead_time_days", 9}});
  product("plain");
  becomeVisitor();
  // Asked for as "PRESS" although the slug is "press", so the lookup ignores case.
  auto live = wait(store().refreshLiveAvailability(slug_, "PRESS"));
  ASSERT_TRUE(live);
  EXPECT_TRUE(live->tracked);
  EXPECT_EQ(live->available, 3.0);
  EXPECT_EQ(live->state, "in_stock");
  EXPECT_EQ(live->leadTimeDays, 9);
  // A product without a BOM still gets an answer, marked as untracked; an unknown product gets
  // none at all.
  EXPECT_FALSE(wait(store().refreshLiveAvailability(slug_, "plain"))->tracked);
  EXPECT_FALSE(wait(store().refreshLiveAvailability(slug_, "missing")));
  // Has to be checked before the failure below, because the proxy's record keeps growing and the
  // fallback makes exactly this request.
  EXPECT_FALSE(asked("record_show_part_lookup"));
  // With the live function failing, the service turns to a second path that reads the same stock
  // and leaves a recorded lookup behind.
  failRequestsTo("/functions/v1/show-mrp-live");
  auto fallback = wait(store().refreshLiveAvailability(slug_, "press"));
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->available, 3.0);
  EXPECT_TRUE(asked("record_show_part_lookup"));
}

TEST_F(ShowServicesBackendTest, ImportingOptionalBomLinesTwiceAddsThemOnce) {
  const std::string bom = value(
      "insert into public.assembly_boms (organization_id, name) values ($1::uuid, 'B') "
      "returning id::text",
      {org_});
  // Adds one BOM line and returns its id. Empty texts become null, so the import sees a missing
  // code or designator, not a blank one.
  auto line = [&](const char* code, const char* designator, bool optional) {
    return value(
        "insert into public.assembly_bom_lines (organization_id, bom_id, quantity, is_optional, "
        "option_code, reference_designator, notes, default_included) values ($1::uuid, "
        "$2::bigint, 1, $3::boolean, nullif($4, ''), nullif($5, ''), 'note', true) returning "
        "id::text",
        {org_, bom, optional ? "true" : "false", code, designator});
  };
  const std::string l17 = line("A", "", true), l18 = line("", "R18", true),
                    l19 = line("", "", true);
  // A required line, which the import must pass over.
  line("REQ", "", false);
  const std::string machine = product("p");
  // Three options are there already, at sort orders 0, 1 and 2. Only the first is tied to a BOM
  // line, the one with code "A"; the other two have no link.
  for (int i = 0; i < 3; ++i)
    sql("insert into public.show_machine_options (organization_id, machine_id, name, bom_line_id, "
        "sort_order) values ($1::uuid, $2::uuid, 'old', nullif($3, '')::bigint, $4::int)",
        {org_, machine, i == 0 ? l17 : "", std::to_string(i)});
  // Of the three optional lines one is already linked, so two are added.
  EXPECT_EQ(wait(store().importOptionsFromBom(std::stoll(bom), machine)), 2);
  const Json added = sql(
      "select bom_line_id::text as line, name, sort_order::text as sort, published::text as pub, "
      "price_cents::text as price from public.show_machine_options where machine_id = "
      "$1::uuid and name <> 'old' order by sort_order",
      {machine});
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0]["line"], l18);
  EXPECT_EQ(added[0]["name"], "R18");
  // New options continue after the highest existing sort order, 2, so they get 3 and 4.
  EXPECT_EQ(added[0]["sort"], "3");
  EXPECT_EQ(added[1]["line"], l19);
  // A line with a designator is named after it. This one has neither code nor designator and is
  // named by its position: sort order 4 is the fifth option.
  EXPECT_EQ(added[1]["name"], "Option 5");
  EXPECT_EQ(added[1]["sort"], "4");
  // Imported options start unpublished and at a price of 0, so visitors do not see them until
  // staff finish them.
  EXPECT_EQ(added[1]["pub"], "false");
  EXPECT_EQ(added[1]["price"], "0");
  EXPECT_EQ(wait(store().importOptionsFromBom(std::stoll(bom), machine)), 0);
}

// Where a read has two forms, the one ending in OrFail throws and the plain one returns an empty
// list or 0, so a caller of the plain form cannot tell a failure from no data. insertProduct has
// no quiet form here and throws.
TEST_F(ShowServicesBackendTest, FailingFormsPassTheErrorOnWhereTheOthersFallBack) {
  const std::string bom = value(
      "insert into public.assembly_boms (organization_id, name) values ($1::uuid, 'B') "
      "returning id::text",
      {org_});
  sql("insert into public.assembly_bom_lines (organization_id, bom_id, quantity, is_optional, "
      "option_code) values ($1::uuid, $2::bigint, 1, true, 'A')",
      {org_, bom});
  const std::string machine = product("p");
  // Quotes, angle brackets and a four-byte UTF-8 character must come back from the database
  // unchanged.
  const std::string made = wait(store().insertProduct(
      {{"organization_id", org_}, {"name", "Crew \"Cab\" <4x4> \xF0\x9F\x9A\x9A"},
       {"slug", "crew-cab-" + slug_}, {"product_kind", "kit"}, {"published", false}}));
  EXPECT_EQ(value("select name from public.show_machines where id = $1::uuid", {made}),
            "Crew \"Cab\" <4x4> \xF0\x9F\x9A\x9A");
  // The staff list includes the unpublished product as well as the published one.
  EXPECT_EQ(wait(store().listProductsForStaffOrFail()).size(), 2u);

  failRequestsTo("show_machine_options");
  EXPECT_THROW(wait(store().listOptionsOrFail(machine)), std::exception);
  EXPECT_TRUE(wait(store().listOptions(machine)).empty());
  // The existing options cannot be read: nothing is imported, and the caller learns why.
  EXPECT_THROW(wait(store().importOptionsFromBomOrFail(std::stoll(bom), machine)),
               std::exception);
  EXPECT_EQ(wait(store().importOptionsFromBom(std::stoll(bom), machine)), 0);
  // Replaces the earlier fault: options can be read again, and now the products fail.
  failRequestsTo("show_machines");
  EXPECT_THROW(wait(store().listProductsForStaffOrFail()), std::exception);
  EXPECT_TRUE(wait(store().listProductsForStaff()).empty());
  EXPECT_THROW(wait(store().insertProduct({{"organization_id", org_}, {"name", "x"}})),
               std::exception);
  proxy_->intercept = nullptr;
  // Neither failed import wrote a row, so the import after it starts from nothing and adds the one
  // optional line.
  EXPECT_EQ(value("select count(*)::text from public.show_machine_options where machine_id = "
                  "$1::uuid",
                  {machine}),
            "0");
  EXPECT_EQ(wait(store().importOptionsFromBomOrFail(std::stoll(bom), machine)), 1);
}

class ShowRequestsBackendTest : public ShowServicesBackendTest {
 protected:
  // Inserts only the columns named in extra plus the organization, so the table's defaults fill
  // the rest, such as a status of "new". With a status given, the column list reads
  // "organization_id, status"; it is used for both insert and select, which keeps the two in step.
  std::string seed(const char* table, const std::string& org, Json extra = Json::object()) {
    extra["organization_id"] = org;
    std::string cols;
    for (const auto& [key, v] : extra.items()) cols += (cols.empty() ? "" : ", ") + key;
    return value("insert into public." + std::string(table) + " (" + cols + ") select " + cols +
                     " from jsonb_populate_record(null::public." + table +
                     ", $1::jsonb) returning id::text",
                 {extra.dump()});
  }
};

TEST_F(ShowRequestsBackendTest, ListsShowTheNewestHundredCountsSeeAll) {
  // Each row is a minute older than the one before, which gives the list a definite order and more
  // rows than it returns.
  sql("insert into public.show_configurations (organization_id, machine_name, created_at) "
      "select $1::uuid, 'Press ' || n, now() - n * interval '1 minute' from generate_series(1, "
      "150) n",
      {org_});
  seed("show_configurations", org_, {{"status", "won"}});
  seed("show_configurations", otherOrg_);
  seed("show_feature_requests", org_, {{"status", "needs_info"}});
  seed("show_feature_requests", org_, {{"status", "quoted"}});
  const std::string order = seed("show_orders", org_, {{"status", "reviewing"}});
  seed("show_orders", org_, {{"status", "paid"}});
  seed("show_order_items", org_, {{"order_id", order}, {"name", "Press"}, {"quantity", 2}});
  const auto configurations = wait(requests().listConfigurations());
  EXPECT_EQ(configurations.size(), 100u);
  // The 150 generated rows count as new; the "won" one and the other organization's do not. Of the
  // rest, "needs_info" and "reviewing" are still open, while "quoted" and "paid" are not.
  EXPECT_EQ(
      wait(requests().counts()),
      (ShowRequestCounts{.newConfigurations = 150, .openFeatureRequests = 1, .openOrders = 1}));
  const auto orders = wait(requests().listOrders());
  ASSERT_EQ(orders.size(), 2u);
  // Picks the order by id, since both were inserted at nearly the same time and their order in the
  // list is not what is tested.
  const auto& withLines = orders[0].id == order ? orders[0] : orders[1];
  ASSERT_EQ(withLines.items.size(), 1u);
  EXPECT_EQ(withLines.items[0]["name"], "Press");

  // Without an organization the service answers with empty results and sends no request.
  AuthService::instance().setOrganizationContext(std::nullopt);
  const std::size_t before = proxy_->seen().size();
  EXPECT_TRUE(wait(requests().listOrders()).empty());
  EXPECT_EQ(wait(requests().counts()), ShowRequestCounts{});
  EXPECT_EQ(proxy_->seen().size(), before);
}

TEST_F(ShowRequestsBackendTest, ABadRowIsSkippedAndAFailedListReachesTheCaller) {
  seed("show_configurations", org_, {{"contact_name", "Good"}});
  seed("show_configurations", org_, {{"contact_name", "Bad"}});
  // Changes only the answers to reads of configurations, putting a number where the name should be
  // a string. The row in the database stays as it was.
  proxy_->rewrite = [](const testing::ProxyRequest& r, testing::ProxyAnswer& a) {
    if (r.method != "GET" || !r.target.starts_with("/rest/v1/show_configurations")) return;
    Json rows = Json::parse(a.body);
    for (Json& row : rows)
      if (row["contact_name"] == "Bad") row["contact_name"] = 5;
    a.body = rows.dump();
  };
  const auto rows = wait(requests().listConfigurations());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].contactName, "Good");
  proxy_->rewrite = nullptr;
  failRequestsTo("/rest/v1/show_configurations");
  EXPECT_THROW(wait(requests().listConfigurations()), std::exception);
  // Two new configurations exist, so zeros here show that the counts swallow the failure that the
  // list passes on.
  EXPECT_EQ(wait(requests().counts()), ShowRequestCounts{});
}

TEST_F(ShowRequestsBackendTest, ADecisionNotifiesTheRulesTargetsWithinTheOrganization) {
  // The rule addresses the owner role through the in-app channel, and its placeholders are filled
  // from the request.
  sql("insert into public.notification_rules (organization_id, name, event_key, channels, "
      "target_roles, subject_template, body_template) values ($1::uuid, 'Approved', "
      "'show.feature_request_approved', '{in_app}', '{owner}', 'Approved: {{title}}', "
      "'{{notes}}')",
      {org_});
  const std::string request = seed("show_feature_requests", org_, {{"title", "Longer forks"}});
  wait(requests().decideFeatureRequest(request, "approved", "Fine", 4.5, 120000));
  const Json row = sql(
      "select status, decision_notes, estimated_hours::text as h, (decided_at is not null)::text "
      "as decided from public.show_feature_requests where id = $1::uuid",
      {request});
  EXPECT_EQ(row[0]["status"], "approved");
  EXPECT_EQ(row[0]["decision_notes"], "Fine");
  EXPECT_EQ(row[0]["h"], "4.5");
  EXPECT_EQ(row[0]["decided"], "true");
  // "{{title}}" became the request's own title, and the notice went to the owner, who holds the
  // targeted role.
  EXPECT_EQ(
      value("select title from public.in_app_notifications where user_id = $1::uuid", {ownerId_}),
      "Approved: Longer forks");

  // A decision on another organization's request throws, and the row keeps its status.
  const std::string theirs = seed("show_feature_requests", otherOrg_);
  EXPECT_THROW(wait(requests().decideFeatureRequest(theirs, "rejected", std::nullopt, std::nullopt,
                                                    std::nullopt)),
               std::exception);
  EXPECT_EQ(value("select status from public.show_feature_requests where id = $1::uuid", {theirs}),
            "new");
  // An unknown status is refused even for a request of the own organization.
  EXPECT_THROW(wait(requests().decideFeatureRequest(request, "bogus", std::nullopt, std::nullopt,
                                                    std::nullopt)),
               std::exception);
}

TEST_F(ShowRequestsBackendTest, PromotionLinksTheNewOptionAndKeepsTheStatus) {
  const std::string machine = product("p");
  const std::string request = seed("show_feature_requests", org_, {{"status", "approved"}});
  // Only the id is filled in, so the promotion must work without the record's other fields.
  ShowFeatureRequestRecord record;
  record.id = request;
  wait(requests().promoteToOption(record, machine, "Forks", 18500, std::nullopt));
  // Joins through the id stored on the request, so a row comes back only if the new option was
  // really linked.
  const Json option =
      sql("select o.name, o.option_group, o.published::text as pub, f.status from "
          "public.show_feature_requests f join public.show_machine_options o on o.id = "
          "f.created_option_id where f.id = $1::uuid",
          {request});
  ASSERT_EQ(option.size(), 1u);
  EXPECT_EQ(option[0]["name"], "Forks");
  EXPECT_TRUE(option[0]["option_group"].is_null());
  // A promoted option is published at once, unlike one imported from a BOM.
  EXPECT_EQ(option[0]["pub"], "true");
  EXPECT_EQ(option[0]["status"], "approved");
  const std::string order = seed("show_orders", org_);
  wait(requests().setOrderStatus(order, "fulfilled"));
  EXPECT_EQ(value("select status from public.show_orders where id = $1::uuid", {order}),
            "fulfilled");
}

}  // namespace
}  // namespace app
