// The finance hub headless: its tiles by the areas the user may see, in English and Spanish, the
// paths they open and the export tile's notice.
#include "app/finance/finance_hub_screen.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"
#include "base/future.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using A = AppArea;
using Texts = std::vector<std::string>;

// Mounts the hub on a small router for a member with chosen areas. A test may call show several
// times; each call replaces the group, the router and the widget tree, while the export count runs
// on.
class FinanceHubTest : public ::testing::Test {
 protected:
  // Both services are shared by the whole process, so the organization and the groups are cleared
  // for the tests that follow.
  void TearDown() override {
    PermissionGroupService::instance().setGroups({}, std::nullopt);
    AuthService::instance().setOrganizationContext(std::nullopt);
  }

  // The hub for a member whose group grants those areas.
  void show(std::vector<A> areas, const char* language = "en") {
    // The role is a plain member, so the tiles follow the group's areas.
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = "member"});
    // Areas not listed get no level and their tiles are expected to be hidden. The view level is
    // enough to show a tile.
    PermissionGroup group{.id = "g", .organizationId = "org-1"};
    for (A a : areas) group.levels[a] = AreaAccessLevel::view;
    PermissionGroupService::instance().setGroups({group}, group);
    auto page = [](std::string text) {
      return [text](BuildContext&, const RouterState&) -> Widget {
        return Scaffold({.body = Text(text)});
      };
    };
    std::vector<RouteEntry> routes = {
        {"Finance", "/finance", [this](BuildContext&, const RouterState&) -> Widget {
           // The result is read when the tile is tapped, so a test can change exported_ after show
           // and the next tap gets the new one.
           return make<FinanceHubScreen>(FinanceHubActions{.exportCsv = [this] {
             ++exports_;
             return exported_;
           }});
         }}};
    // Only these paths have a page here; a test that taps another tile must add its path.
    for (const char* path : {"/invoices", "/expense-receipts", "/memberships", "/commissions",
                             "/reports", "/schedule"})
      routes.push_back({path, path, page(std::string("page ") + path)});
    router_ = std::make_shared<Router>(
        RouterConfig{.routes = std::move(routes), .initialLocation = "/finance"});
    t_.setWindowSize({900, 2600});
    // The builder holds its own reference to the router instead of reading the member, which a
    // later show replaces.
    auto r = router_;
    t_.pumpWidget(App({.locale = Locale(language),
                       .localizationsDelegates = AppLocalizations::delegates(),
                       .navigatorBuilder = [r](BuildContext&) { return RouterView({.router = r}); }}));
    t_.pumpAndSettle();
  }
  // The texts of the list from top to bottom. Comparing the whole result checks the order and
  // catches a surplus tile as well as a missing one.
  Texts texts() {
    Texts out;
    for (Element* e : t_.findAll(find::descendant(find::byKey(ValueKey("finance-hub-list")),
                                                  find::byKind("Text"))))
      out.push_back(static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text);
    return out;
  }

  WidgetTester t_;
  std::shared_ptr<Router> router_;
  int exports_ = 0;
  // Succeeds at once unless a test puts another future here.
  base::Future<std::optional<std::string>> exported_ =
      base::Future<std::optional<std::string>>::ready(std::nullopt);
};

// What a user without any area sees below the heading. Tiles that need the time adjustments area
// are absent, so the list does not fit a hub shown with that area.
const Texts kTimeAndPayroll = {"Time & Payroll",
                               "Schedule & time",
                               "Clock, vacation, sick, and approvals",
                               "Time card",
                               "Timesheets",
                               "Business Reports",
                               "Revenue trends, top clients, collection rate",
                               "Memberships",
                               "Recurring plans, member pricing, and renewals",
                               "Consumer Financing"};

// Puts the hub's title and intro before the given sections. With kTimeAndPayroll alone, that makes
// 2 + 10 = 12 texts.
Texts join(std::vector<Texts> parts) {
  Texts out = {"Finance & Billing", "Billing, purchasing, field expenses, payroll, and pricebook."};
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(FinanceHubTest, TilesFollowTheAreasTheUserMaySee) {
  // A full tile gives two texts, title and subtitle, and a compact one gives only its title, as
  // with "Create Invoice" and "Tax Settings".
  const Texts billingInvoices = {"Billing",
                                 "Invoices",
                                 "View, send, and collect payment on invoices",
                                 "Create Invoice",
                                 "Service Pricebook",
                                 "Flat-rate and hourly services for estimates and invoices",
                                 "Tax Settings"};
  const struct {
    const char* what;
    std::vector<A> areas;
    Texts shown;
  } cases[] = {
      {"no finance area", {}, join({kTimeAndPayroll})},
      {"invoices only", {A::financeInvoices}, join({billingInvoices, kTimeAndPayroll})},
      {"export without accounting or payments", {A::financeExport}, join({kTimeAndPayroll})},
      {"payments with export",
       {A::financeStripe, A::financeExport},
       join({{"Integrations", "Stripe Payments", "Accept online invoice payments",
              "Export (QuickBooks CSV)"},
             kTimeAndPayroll})},
      {"expenses",
       {A::financeExpenses},
       join({{"Field Finance", "Expense Receipts", "Upload receipts and submit a trip or project"},
             kTimeAndPayroll})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    show(c.areas);
    EXPECT_EQ(texts(), c.shown);
  }
  // These areas add tiles in two sections, so the titles are looked up one by one rather than
  // compared as a whole list.
  show({A::timeAdjustments, A::financePurchasing});
  const Texts all = texts();
  for (const char* title : {"Time Adjustments", "Commissions & spiffs", "Purchase Requests",
                            "Purchase Orders", "Suppliers", "Baltrune Plan"})
    EXPECT_NE(std::find(all.begin(), all.end(), title), all.end()) << title;
  // Compact tiles never show a subtitle.
  EXPECT_EQ(std::find(all.begin(), all.end(), "Review and approve changes to logged time"),
            all.end());
  EXPECT_TRUE(t_.takeErrors().empty());
}

TEST_F(FinanceHubTest, TheSameHubInSpanish) {
  show({A::financeInvoices, A::financeQbo}, "es");
  const Texts shown = texts();
  // The first 11 texts are the title and intro, the 7 of the billing section, the Integrations
  // caption and the QuickBooks title. Its subtitle follows at index 11 and the next caption at 12.
  const Texts head(shown.begin(), shown.begin() + 11);
  EXPECT_EQ(head, (Texts{"Finanzas y facturación",
                         "Facturación, compras, gastos de campo, nómina y catálogo de precios.",
                         "Facturación", "Facturas", "Ver, enviar y cobrar facturas",
                         "Crear factura", "Catálogo de servicios",
                         "Servicios a precio fijo y por hora para cotizaciones y facturas",
                         "Configuración de impuestos", "Integraciones", "QuickBooks Online"}));
  EXPECT_EQ(shown[11], "Sincronización bidireccional con QuickBooks");
  EXPECT_EQ(shown[12], "Tiempo y nómina");
  EXPECT_EQ(shown.back(), "Financiamiento al consumidor");
}

TEST_F(FinanceHubTest, TilesOpenTheirPathsOverTheHub) {
  const struct {
    const char* key;
    const char* page;
  } cases[] = {{"finance-tile/invoices", "page /invoices"},
               {"finance-tile/expense-receipts", "page /expense-receipts"},
               {"finance-tile/memberships", "page /memberships"},
               {"finance-tile/commissions", "page /commissions"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Shown again for each case so that the router starts with the hub alone; otherwise the page
    // opened before would still lie on top and the count below would grow.
    show({A::financeInvoices, A::financeExpenses, A::timeAdjustments});
    t_.tap(find::byKey(ValueKey(c.key)));
    t_.pumpAndSettle();
    EXPECT_TRUE(t_.exists(find::text(c.page)));
    // Two pages with the hub first prove that the tile pushed its page over the hub and did not
    // replace it.
    ASSERT_EQ(router_->pages().size(), 2u);
    EXPECT_EQ(router_->pages().front().state.location, "/finance");
  }
}

TEST_F(FinanceHubTest, TheExportTellsHowItWent) {
  show({A::financeQbo, A::financeExport});
  t_.tap(find::byKey(ValueKey("finance-tile-export")));
  t_.pumpAndSettle();
  EXPECT_EQ(t_.snackBarText(), "QuickBooks CSV exported.");
  // Lets the notice run out, so that the next text read can only come from the next export.
  t_.pump(std::chrono::seconds(10));
  t_.pumpAndSettle();

  exported_ = base::Future<std::optional<std::string>>::ready("No invoices to export.");
  t_.tap(find::byKey(ValueKey("finance-tile-export")));
  t_.pumpAndSettle();
  EXPECT_EQ(t_.snackBarText(), "No invoices to export.");
  t_.pump(std::chrono::seconds(10));
  t_.pumpAndSettle();

  // Leaving before the export ends shows nothing.
  base::Completer<std::optional<std::string>> pending;
  // This export stays open until the test completes it, which leaves time to leave the hub in
  // between.
  exported_ = pending.future();
  t_.tap(find::byKey(ValueKey("finance-tile-export")));
  // A single pump handles the tap while the export is still pending.
  t_.pump();
  router_->go("/invoices");
  t_.pumpAndSettle();
  // The result arrives after the hub has gone, and its text must not appear on the invoices page.
  pending.complete("late");
  t_.pumpAndSettle();
  EXPECT_EQ(t_.snackBarText(), "");
  // The third count proves that the last export did start, so the missing notice is not due to a
  // tap that did nothing.
  EXPECT_EQ(exports_, 3);
}

}  // namespace
}  // namespace app
