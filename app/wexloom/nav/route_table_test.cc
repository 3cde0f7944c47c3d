// Every route of the table built through the router: each shows its screen
// (or the stand-in of a screen not built yet) with the parameters its documented defaults give.
#include <gtest/gtest.h>

#include <regex>

#include "app/admin/time_adjustments_screen.h"
#include "app/estimates/estimate_detail_widget.h"
#include "app/finance/finance_hub_screen.h"
#include "app/inventory/cycle_count_screen.h"
#include "app/inventory/material_pick_run_screen.h"
#include "app/manufacturing/bom_designer_screen.h"
#include "app/manufacturing/baltrune_show_screen.h"
#include "app/manufacturing/machine_screens.h"
#include "app/manufacturing/where_used_screen.h"
#include "app/plan/plan_rfq_detail_screen.h"
#include "app/show/public_show_pages.h"
#include "app/show/show_product_editor_screen.h"
#include "app/invoices/create_invoice_widget.h"
#include "app/jobs/change_orders_screen.h"
#include "app/jobs/client_oskendel_with_materials/client_oskendel_with_materials_widget.h"
#include "app/jobs/jobs/jobs_widget.h"
#include "app/wexloom/nav/nav.h"
#include "app/wexloom/nav/router_test_support.h"
#include "app/wexloom/nav/routes.h"
#include "app/widgets/not_available_screen.h"
#include "app/widgets/primary_nav.h"
#include "app/widgets/secondary_shell.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

using Harness = testing::RouterHarness;

// A stand-in's line: "name: value".
std::string line(const std::string& name, const std::string& value) {
  return name + ": " + value;
}

TEST(RouteTableTest, EveryRouteBuildsWithItsDefaults) {
  Harness h;
  const std::regex param(":([A-Za-z]+)");
  for (const RouteDef& def : routeDefs()) {
    SCOPED_TRACE(def.name + " " + def.path);
    std::set<std::string> pathParams;
    for (std::sregex_iterator m(def.path.begin(), def.path.end(), param), end; m != end; ++m) {
      pathParams.insert((*m)[1]);
    }
    const std::string location = std::regex_replace(def.path, param, "7");
    ASSERT_EQ(h.router->resolve(location, nullptr).page.state.name, def.name);
    h.go(location);
    ASSERT_FALSE(h.t.exists(byKey(ValueKey("route-error")))) << h.router->location();
    const auto errors = h.t.takeErrors();
    EXPECT_TRUE(errors.empty()) << errors.front();
    if (h.router->current().name != def.name) continue;  // moved on by itself (payment return)
    if (def.frame == Frame::tabShell && !def.screen.empty()) continue;  // the shell, not alone
    if (!h.t.exists(text(kNotAvailableYet))) continue;                  // a real screen
    EXPECT_TRUE(h.t.exists(text(screenTitle(def.screen))));
    for (const ParamDef& p : def.params) {
      std::string want;
      if (pathParams.count(p.name)) {
        const bool textual = p.read == Read::Text || p.read == Read::TextOrEmpty;
        want = textual ? "\"7\"" : "7";
      } else if (p.read == Read::TextOrEmpty) {
        want = "\"\"";
      } else if (p.read == Read::Bool) {
        want = "false";
      } else {
        want = p.fallback ? p.fallback->dump() : "none";
      }
      EXPECT_EQ(h.arg(p.name), line(p.name, want)) << p.name;
    }
  }
}

TEST(RouteTableTest, ParametersComeFromExtraQueryAndPathInThatOrder) {
  Harness h;
  // The configurator's BOM: the extra value first, else the query read as a number.
  const std::tuple<const char*, base::Json, std::optional<std::int64_t>> configureCases[] = {
      {"/show/configure?bomId=3", {{"bomId", 9}}, 9},
      {"/show/configure?bomId=3", nullptr, 3},
      {"/show/configure?bomId=abc", nullptr, std::nullopt},
      {"/show/configure", nullptr, std::nullopt},
  };
  for (const auto& [location, extra, want] : configureCases) {
    SCOPED_TRACE(std::string(location) + " " + extra.dump());
    h.go(location, extra);
    EXPECT_EQ(h.t.widget<BaltruneShowScreen>(byType<BaltruneShowScreen>()).bomId, want);
  }
  // The where-used screen's part: the extra value first, else the query.
  const std::tuple<const char*, base::Json, std::optional<std::int64_t>> whereUsedCases[] = {
      {"/where-used?partId=3", {{"partId", 9}}, 9},
      {"/where-used?partId=3", nullptr, 3},
      {"/where-used", nullptr, std::nullopt},
  };
  for (const auto& [location, extra, want] : whereUsedCases) {
    SCOPED_TRACE(std::string(location) + " " + extra.dump());
    h.go(location, extra);
    const auto& args = h.t.widget<WhereUsedScreen>(byType<WhereUsedScreen>()).args;
    EXPECT_EQ(args.partId, want);
    EXPECT_EQ(args.partNumber, std::nullopt);
  }
  // The RFQ route's screen is a real one: its id from the extra value, else the query, else 0.
  const std::tuple<const char*, base::Json, std::int64_t> rfqCases[] = {
      {"/baltrune-plan/rfq?rfqId=4", nullptr, 4},
      {"/baltrune-plan/rfq?rfqId=4", {{"rfqId", 9}}, 9},
      {"/baltrune-plan/rfq", nullptr, 0},
  };
  for (const auto& [location, extra, want] : rfqCases) {
    SCOPED_TRACE(std::string(location) + " " + extra.dump());
    h.go(location, extra);
    EXPECT_EQ(h.t.widget<PlanRfqDetailScreen>(byType<PlanRfqDetailScreen>()).rfqId, want);
  }
  // The process updates screen: the build from the path, its number only from the extra value.
  const std::tuple<const char*, base::Json, std::int64_t, std::optional<std::string>> updateCases[] = {
      {"/build-orders/7/process-updates", {{"orderNumber", "BO-7"}}, 7, "BO-7"},
      {"/build-orders/7/process-updates?orderNumber=BO-9", nullptr, 7, std::nullopt},
      {"/build-orders/abc/process-updates", nullptr, 0, std::nullopt},
  };
  for (const auto& [location, extra, id, number] : updateCases) {
    SCOPED_TRACE(std::string(location) + " " + extra.dump());
    h.go(location, extra);
    const auto& screen =
        h.t.widget<MachineProcessUpdatesScreen>(byType<MachineProcessUpdatesScreen>());
    EXPECT_EQ(screen.buildOrderId, id);
    EXPECT_EQ(screen.orderNumber, number);
  }
  // The product editor, alone on its page, for the product of the path.
  h.go("/show-products/p-9");
  EXPECT_EQ(h.t.widget<ShowProductEditorScreen>(byType<ShowProductEditorScreen>()).productId, "p-9");
}

// The release screen's parameters as its route reads them: a text id parsed, a real one not, list
// entries cut to integers, parsed or dropped, and an empty list as no list.
TEST(RouteTableTest, TheReleaseRouteReadsItsBomOptionIdsAndQuantity) {
  const RouteDef* release = nullptr;
  for (const RouteDef& d : routeDefs())
    if (d.name == "ReleaseBuildOrder") release = &d;
  ASSERT_NE(release, nullptr);
  struct Case {
    std::map<std::string, std::string> query;
    base::Json extra;
    std::string bomId, ids, quantity;
  } cases[] = {
      {{}, {{"bomId", "15"}, {"selectedOptionalLineIds", {4, "4", 5.9, "abc"}}, {"quantity", 2}},
       "15", "[4,5]", "\"2\""},
      {{}, {{"bomId", 15.0}}, "null", "null", "null"},
      {{{"bomId", "9"}}, {{"selectedOptionalLineIds", base::Json::array()}}, "9", "null", "null"},
      {{{"bomId", "abc"}}, {{"quantity", " 3 "}}, "null", "null", "\" 3 \""},
      {{{"bomId", ""}}, nullptr, "null", "null", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra.dump());
    WxParameters params(RouterState{.queryParameters = c.query, .extra = c.extra});
    std::map<std::string, std::string> read;
    for (const auto& [name, value] : readScreenArgs(release->params, params))
      read[name] = value ? value->dump() : "null";
    EXPECT_EQ(read["bomId"], c.bomId);
    EXPECT_EQ(read["selectedOptionalLineIds"], c.ids);
    EXPECT_EQ(read["quantity"], c.quantity);
  }
}

// The job page, the change orders, the time adjustments and the invoice editor screens built from a
// navigation's parameters (not shown: their cards need the device database and the backend).
TEST(RouteTableTest, TheJobPageChangeOrdersTimeAdjustmentsAndInvoiceEditorTakeTheirParameters) {
  WidgetTester t;
  BuildContext* context = nullptr;
  t.pumpWidget(Builder({.builder = [&context](BuildContext& c) {
    context = &c;
    return SizedBox({});
  }}));
  const auto def = [](const std::string& name) {
    for (const RouteDef& d : routeDefs()) {
      if (d.name == name) return d;
    }
    throw std::logic_error("no route " + name);
  };
  using Page = ClientOskendelWithMaterialsWidget;
  struct Case {
    std::map<std::string, std::string> query;
    std::optional<std::string> jobId;
    bool autoStart;
  } cases[] = {{{{"jobID", "5"}, {"autoStart", "TRUE"}}, "5", false},
               {{{"autoStart", "true"}}, std::nullopt, true}};
  for (const Case& c : cases) {
    WxParameters params(RouterState{.queryParameters = c.query});
    const RouteDef d = def("clientOskendelWithMaterials");
    Widget w = buildScreen(*context, d.screen, readScreenArgs(d.params, params), params);
    const auto* page = dynamic_cast<const Page*>(w.get());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->props.jobID, c.jobId);
    EXPECT_EQ(page->props.autoStart, c.autoStart);
  }
  // The estimate detail: an id that is not a number reads as 0, which the screen shows as missing.
  for (const auto& [text, id] : {std::pair<std::string, std::int64_t>{"x", 0}, {"41", 41}}) {
    WxParameters params(RouterState{.queryParameters = {{"estimateId", text}}});
    const RouteDef d = def("EstimateDetail");
    Widget w = buildScreen(*context, d.screen, readScreenArgs(d.params, params), params);
    const auto* detail = dynamic_cast<const EstimateDetailWidget*>(w.get());
    ASSERT_NE(detail, nullptr) << text;
    EXPECT_EQ(detail->estimateId, id) << text;
  }
  // The pick run: a run id that is not a number reads as 0, which finds no run.
  for (const auto& [text, id] : {std::pair<std::string, std::int64_t>{"x", 0}, {"12", 12}}) {
    WxParameters params(RouterState{.pathParameters = {{"runId", text}}});
    const RouteDef d = def("MaterialPickRun");
    Widget w = buildScreen(*context, d.screen, readScreenArgs(d.params, params), params);
    const auto* run = dynamic_cast<const MaterialPickRunScreen*>(w.get());
    ASSERT_NE(run, nullptr) << text;
    EXPECT_EQ(run->runId, id) << text;
  }
  // The store addresses: the embedded pages carry the flag and no cart; a store's product page
  // gets the store's one cart, whatever the letter case of the address.
  struct StoreCase {
    const char* route;
    std::map<std::string, std::string> path;
    bool embedded, cart;
  } stores[] = {
      {"PublicShowEmbedProduct", {{"slug", "acme"}, {"productSlug", "bolt"}}, true, false},
      {"PublicShowProduct", {{"slug", "ACME"}, {"productSlug", "bolt"}}, false, true},
  };
  for (const StoreCase& c : stores) {
    WxParameters params(RouterState{.pathParameters = c.path});
    const RouteDef d = def(c.route);
    ScreenArgs args = readScreenArgs(d.params, params);
    const ScreenArgs& fixed = fixedScreenArgs(d.name);
    args.insert(args.end(), fixed.begin(), fixed.end());
    Widget w = buildScreen(*context, d.screen, args, params);
    const auto* page = dynamic_cast<const PublicShowProductScreen*>(w.get());
    ASSERT_NE(page, nullptr) << c.route;
    EXPECT_EQ(page->productSlug, "bolt");
    EXPECT_EQ(page->embedded, c.embedded) << c.route;
    EXPECT_EQ(page->cart, c.cart ? ShowCartStore::forSlug("acme") : nullptr) << c.route;
  }
  {
    WxParameters params(RouterState{.pathParameters = {{"slug", "acme"}}});
    const RouteDef d = def("PublicShowEmbedStore");
    ScreenArgs args = readScreenArgs(d.params, params);
    const ScreenArgs& fixed = fixedScreenArgs(d.name);
    args.insert(args.end(), fixed.begin(), fixed.end());
    Widget w = buildScreen(*context, d.screen, args, params);
    const auto* store = dynamic_cast<const PublicShowStoreScreen*>(w.get());
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(store->embedded);
    EXPECT_EQ(store->slug, "acme");
  }
  // The BOM designer: a BOM id that is not a number reads as 0, which finds no BOM.
  for (const auto& [text, id] : {std::pair<std::string, std::int64_t>{"x", 0}, {"12", 12}}) {
    WxParameters params(RouterState{.pathParameters = {{"bomId", text}}});
    const RouteDef d = def("BomDesigner");
    Widget w = buildScreen(*context, d.screen, readScreenArgs(d.params, params), params);
    const auto* designer = dynamic_cast<const BomDesignerScreen*>(w.get());
    ASSERT_NE(designer, nullptr) << text;
    EXPECT_EQ(designer->bomId, id) << text;
  }
  // The cycle count: a notice's session id, as a number or as text; anything else is absent.
  for (const auto& [text, id] : {std::pair<std::string, std::optional<std::int64_t>>{"15", 15},
                                 {"soon", std::nullopt}}) {
    WxParameters params(RouterState{.queryParameters = {{"sessionId", text}}});
    const RouteDef d = def("CycleCount");
    Widget w = buildScreen(*context, d.screen, readScreenArgs(d.params, params), params);
    const auto* count = dynamic_cast<const CycleCountScreen*>(w.get());
    ASSERT_NE(count, nullptr) << text;
    EXPECT_EQ(count->sessionId, id) << text;
  }
  WxParameters params(RouterState{.extra = {{"jobId", 7}, {"clientId", 3}}});
  const RouteDef d = def("ChangeOrders");
  Widget w = buildScreen(*context, d.screen, readScreenArgs(d.params, params), params);
  const auto* screen = dynamic_cast<const ChangeOrdersScreen*>(w.get());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->jobId, 7);
  EXPECT_EQ(screen->clientId, std::optional<std::int64_t>(3));

  // The invoice editor: ids below 1 and blank job ids are absent, the extra object wins.
  struct InvoiceCase {
    std::map<std::string, std::string> query;
    base::Json extra;
    std::optional<std::int64_t> clientId, jobId, invoiceId;
    std::optional<std::string> localJobId;
  } invoiceCases[] = {
      {{{"clientId", "0"}, {"jobId", "-3"}, {"invoiceId", "x"}}, nullptr, {}, {}, {}, {}},
      {{{"clientId", "0"}, {"jobId", "-3"}}, {{"clientId", 12}, {"invoiceId", "4"}}, 12, {}, 4, {}},
      {{{"localJobId", "  "}}, nullptr, {}, {}, {}, {}},
      {{{"localJobId", " a7 "}, {"jobId", "9"}}, nullptr, {}, 9, {}, "a7"},
  };
  for (const InvoiceCase& c : invoiceCases) {
    SCOPED_TRACE(c.extra.dump());
    WxParameters query(RouterState{.queryParameters = c.query, .extra = c.extra});
    const RouteDef invoice = def("CreateInvoice");
    Widget made =
        buildScreen(*context, invoice.screen, readScreenArgs(invoice.params, query), query);
    const auto* editor = dynamic_cast<const CreateInvoiceWidget*>(made.get());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->clientId, c.clientId);
    EXPECT_EQ(editor->jobId, c.jobId);
    EXPECT_EQ(editor->invoiceId, c.invoiceId);
    EXPECT_EQ(editor->localJobId, c.localJobId);
  }

  // A duration given as text is read as an integer.
  WxParameters adjust(RouterState{.extra = {{"sessionId", "s1"}, {"currentDurationMs", "1500"}}});
  const RouteDef a = def("TimeAdjustments");
  Widget built = buildScreen(*context, a.screen, readScreenArgs(a.params, adjust), adjust);
  const auto* adjustments = dynamic_cast<const TimeAdjustmentsScreen*>(built.get());
  ASSERT_NE(adjustments, nullptr);
  EXPECT_EQ(adjustments->sessionId, std::optional<std::string>("s1"));
  EXPECT_EQ(adjustments->jobId, std::nullopt);
  EXPECT_EQ(adjustments->currentDurationMs, std::optional<std::int64_t>(1500));
}

TEST(RouteTableTest, TabRoutesShowTheShellOnlyWithoutParameters) {
  Harness h;
  // The shell on its tab, or none when the screen stands alone.
  auto shellTab = [&]() -> std::optional<std::string> {
    auto found = h.t.findAll(byType<NavBarPage>());
    if (found.empty()) return std::nullopt;
    return h.t.widget<NavBarPage>(byType<NavBarPage>()).initialPage.value_or("");
  };
  h.go("/finance");
  EXPECT_EQ(shellTab(), "Finance");
  h.go("/finance?x=1");
  EXPECT_FALSE(shellTab());
  EXPECT_EQ(h.t.findAll(byType<FinanceHubScreen>()).size(), 1u);
  // With a query (a deep link, the page after signing in) each home tab's own screen, never the
  // stand-in of one not built.
  for (const RouteDef& tabRoute : routeDefs()) {
    if (tabRoute.frame != Frame::tabShell || tabRoute.screen.empty()) continue;
    SCOPED_TRACE(tabRoute.path);
    h.go(tabRoute.path + "?tab=2");
    EXPECT_EQ(h.router->current().name, tabRoute.name);
    EXPECT_FALSE(h.t.exists(text(kNotAvailableYet)));
    (void)h.t.takeErrors();  // screens that find no backend here
  }
  h.go("/finance", {{kTransitionInfoKey, {{"kind", "fade"}}}});
  EXPECT_EQ(shellTab(), "Finance");
  h.go("/");
  EXPECT_EQ(shellTab(), "");
  // A sub-tab of the jobs screen opens inside the shell, its page in place of the tab's own.
  // The tab key the jobs page was given; none when the page is not shown.
  auto jobsTab = [&]() -> std::optional<std::string> {
    if (h.t.findAll(byType<JobsWidget>()).empty()) return std::nullopt;
    return h.t.widget<JobsWidget>(byType<JobsWidget>()).tab.value_or("(none)");
  };
  h.go("/jobs?tab=dispatch");
  EXPECT_EQ(shellTab(), "Jobs");
  EXPECT_EQ(jobsTab(), "dispatch");
  // Another navigation to the same path builds the shell anew, without the sub-tab's page.
  h.go("/jobs");
  EXPECT_EQ(shellTab(), "Jobs");
  EXPECT_EQ(jobsTab(), "(none)");
  h.go("/jobs?tab=");
  EXPECT_FALSE(shellTab());
  EXPECT_EQ(jobsTab(), "");
  // Screens outside the tabs sit in the secondary shell with their tab marked.
  h.go("/invoices");
  ASSERT_TRUE(h.t.exists(byType<SecondaryShell>()));
  EXPECT_EQ(h.t.widget<SecondaryShell>(byType<SecondaryShell>()).tab, "Finance");
  h.go("/messages");
  EXPECT_EQ(h.t.widget<SecondaryShell>(byType<SecondaryShell>()).tab, "Messages");
}

TEST(RouteTableTest, AnUnknownLocationShowsTheErrorPageWhichLeadsHome) {
  Harness h;
  h.go("/no/such/page?tab=2");
  EXPECT_TRUE(h.t.exists(text("Page not found")));
  EXPECT_TRUE(h.t.exists(text("No route for /no/such/page?tab=2")));
  h.t.tap(byKey(ValueKey("go-home")));
  h.t.pump();
  EXPECT_EQ(h.router->location(), "/");
  EXPECT_FALSE(h.t.exists(text("Page not found")));
}

}  // namespace
}  // namespace app
