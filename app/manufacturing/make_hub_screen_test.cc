// The manufacturing hub headless: its tiles by the user's areas, in English and Spanish, compact
// tiles without subtitles, every tile opening its path over the hub, and the company-network gate.
#include "app/manufacturing/make_hub_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/manufacturing/open_network_for_tests.h"
#include "app/services/foundation/network_access_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"
#include "app/widgets/network_access_gate.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text.h"
#include "platform/net/wifi.h"

namespace app {
namespace {

using namespace ui;
using A = AppArea;
using Texts = std::vector<std::string>;

// The manufacturing tiles' paths in screen order. They serve as stub routes, as the keys to look
// for and as the tiles to tap. A tile missing from this list is not counted by tilePaths, so a new
// tile on the hub has to be added here to be covered.
const std::vector<std::string> kManufacturingPaths = {"/engagements",
                                                      "/make/buy-week",
                                                      "/bom-records",
                                                      "/boms",
                                                      "/boms/new",
                                                      "/quality-inspection",
                                                      "/build-orders",
                                                      "/mrp-planning",
                                                      "/sales-orders",
                                                      "/shop-floor",
                                                      "/purchase-rfqs",
                                                      "/zoziv-import",
                                                      "/show/configure",
                                                      "/material-handler",
                                                      "/workstations",
                                                      "/machines",
                                                      "/chassis-receive",
                                                      "/build-orders/new",
                                                      "/bom-upload",
                                                      "/where-used",
                                                      "/manufacturing-reports",
                                                      "/shop-report-builder",
                                                      "/engineering-changes",
                                                      "/engineering-change-requests",
                                                      "/engineering-change-dashboard",
                                                      "/part-sourcing",
                                                      "/rmas",
                                                      "/change-savings"};
// The four purchasing paths, which with the 28 above make the 32 tiles expected when both areas
// are granted.
const std::vector<std::string> kPurchasingPaths = {"/purchase-requests", "/purchase-orders",
                                                   "/suppliers", "/baltrune-plan"};

// The company rule refuses everyone.
class ClosedNetwork : public NetworkAccessBackend {
 public:
  bool canManageOrganization() override { return false; }
  // The rule names the network "Shop", while CafeWifi reports "Cafe", so the two do not match.
  // Both fakes return futures that are already complete, so no test waits on real network calls.
  base::Future<CompanyWifiRule> companyWifiRule() override {
    return base::Future<CompanyWifiRule>::ready(CompanyWifiRule{true, {"Shop"}});
  }
};
class CafeWifi : public net::WifiNameReader {
 public:
  base::Future<std::optional<std::string>> currentSsid() override {
    return base::Future<std::optional<std::string>>::ready(std::string("Cafe"));
  }
};

// The hub reads its network rule, groups and organization from process-wide singletons. Tests set
// those before pumping the widget, and TearDown clears them so that one test's user does not carry
// over to the next.
class MakeHubTest : public ::testing::Test {
 protected:
  // An open network is the default, so the tile tests are not stopped by the gate; the closed
  // network test replaces this backend before it shows the hub.
  void SetUp() override {
    NetworkAccessService::instance().setBackend(std::make_shared<testing::OpenNetwork>());
  }
  void TearDown() override {
    NetworkAccessService::instance().setBackend(nullptr);
    PermissionGroupService::instance().setGroups({}, std::nullopt);
    AuthService::instance().setOrganizationContext(std::nullopt);
  }

  // The hub for a member whose group grants those areas, with every tile's page behind it.
  void show(std::vector<A> areas, const char* language = "en") {
    // The role is a plain member, so what the hub shows depends on the group built below. The
    // "neither" case confirms that this role alone brings no tiles.
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = "member"});
    PermissionGroup group{.id = "g", .organizationId = "org-1"};
    // View level is enough for a section to appear. With no areas the map stays empty and both
    // sections are missing.
    for (A a : areas) group.levels[a] = AreaAccessLevel::view;
    PermissionGroupService::instance().setGroups({group}, group);
    std::vector<RouteEntry> routes = {
        {"Make", "/make", [](BuildContext&, const RouterState&) { return make<MakeHubScreen>(); }}};
    std::vector<std::string> paths = kManufacturingPaths;
    paths.insert(paths.end(), kPurchasingPaths.begin(), kPurchasingPaths.end());
    // Each path gets a stub page whose text names it, such as "page /boms", so a test can tell
    // which route a tap opened. The path is captured by value because the builder runs long after
    // the loop.
    for (const std::string& path : paths)
      routes.push_back({path, path, [path](BuildContext&, const RouterState&) -> Widget {
                          return Scaffold({.body = Text("page " + path)});
                        }});
    // Each call makes a new router starting on the hub, which lets one test call show several
    // times with different areas or languages.
    router_ = std::make_shared<Router>(
        RouterConfig{.routes = std::move(routes), .initialLocation = "/make"});
    // The tests find and tap tiles without scrolling, so the window is made tall enough for the
    // full list.
    t_.setWindowSize({900, 4000});
    // The builder keeps its own shared pointer, so the router stays alive for the mounted app even
    // after a later show replaces router_.
    auto r = router_;
    t_.pumpWidget(
        App({.locale = Locale(language),
             .localizationsDelegates = AppLocalizations::delegates(),
             .navigatorBuilder = [r](BuildContext&) { return RouterView({.router = r}); }}));
    t_.pumpAndSettle();
  }
  // Collects the hub list's texts in the order the finder returns them, which the tests compare
  // with screen order: title first, intro second, then headings and tiles. When the gate hides the
  // list the result is empty.
  Texts texts() {
    Texts out;
    for (Element* e :
         t_.findAll(find::descendant(find::byKey(ValueKey("make-hub-list")), find::byKind("Text"))))
      out.push_back(static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text);
    return out;
  }
  // Looks up the known paths one by one, so the result follows the order of the two path tables
  // and says nothing about the order on screen; the text checks cover that.
  std::vector<std::string> tilePaths() {
    std::vector<std::string> out;
    for (const std::string& path : kManufacturingPaths)
      if (t_.exists(find::byKey(ValueKey("make-tile" + path)))) out.push_back(path);
    for (const std::string& path : kPurchasingPaths)
      if (t_.exists(find::byKey(ValueKey("make-tile" + path)))) out.push_back(path);
    return out;
  }
  // Matches a whole string, not part of one, which the checks for absent texts rely on.
  bool shown(const Texts& all, const std::string& text) {
    return std::find(all.begin(), all.end(), text) != all.end();
  }

  WidgetTester t_;
  std::shared_ptr<Router> router_;
};

TEST_F(MakeHubTest, TilesFollowTheUsersAreas) {
  const struct {
    const char* what;
    std::vector<A> areas;
    std::size_t tiles;
    bool manufacturingHeading, purchasingHeading;
  } cases[] = {
      {"stock operations only", {A::inventoryOps}, 28, true, false},
      {"purchasing only", {A::financePurchasing}, 4, false, true},
      {"both", {A::inventoryOps, A::financePurchasing}, 32, true, true},
      {"neither", {}, 0, false, false},
  };
  // The same tester is reused for all cases, so each pass also shows that the sections of the
  // previous user are gone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    show(c.areas);
    EXPECT_EQ(tilePaths().size(), c.tiles);
    EXPECT_EQ(t_.exists(find::byKey(ValueKey("make-section-manufacturing"))),
              c.manufacturingHeading);
    EXPECT_EQ(t_.exists(find::byKey(ValueKey("make-section-purchasing"))), c.purchasingHeading);
    const Texts all = texts();
    // Guards the two index reads below. The "neither" case has just the title and intro, so two is
    // the smallest valid count.
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0], "Baltrune Make");
    EXPECT_EQ(all[1], "BOMs, build orders, chassis receive, BOM import, and shop purchasing.");
  }
  // The loop ends with the user who has no areas, so the full hub has to be shown again before its
  // texts are checked.
  show({A::inventoryOps, A::financePurchasing});
  EXPECT_EQ(tilePaths().size(), 32u);
  const Texts all = texts();
  // In table order, regular tiles with their subtitles, compact ones without.
  const Texts head(all.begin() + 2, all.begin() + 11);
  // Skipping the title and intro leaves nine texts: the heading, two each for Engagements, Buy
  // this week and BOMs, and one each for the compact Imported BOMs and Create / edit BOM.
  EXPECT_EQ(
      head,
      (Texts{"Manufacturing", "Engagements",
             "R&D contract on a machine \u2014 reuse the BOMs you already have.", "Buy this week",
             "One list from open builds and jobs. Send it to purchasing.", "Imported BOMs", "BOMs",
             "Define multi-level assemblies and operations", "Create / edit BOM"}));
  // These subtitles belong to compact tiles from both tables. They are present in the data, so
  // this proves that the tile leaves them out.
  for (const char* hidden : {"eBOM \u2192 shop BOM \u2192 build BOM. One revision story.",
                             "Define assembly with eBOM / mBOM / qBOM import and guidance.",
                             "Bring parts, BOMs, and suppliers over from a ZOZIV export.",
                             "What a change project takes off the cost of a machine.",
                             "Create and send branded PO PDFs to suppliers"})
    EXPECT_FALSE(shown(all, hidden)) << hidden;
  // The purchasing section is last and has seven texts: the heading, two each for Purchase
  // Requests and Baltrune Plan, and one each for the compact Purchase Orders and Suppliers.
  const Texts tail(all.end() - 7, all.end());
  EXPECT_EQ(tail, (Texts{"Purchasing", "Purchase Requests", "Approve parts purchases",
                         "Purchase Orders", "Suppliers", "Baltrune Plan",
                         "Year/release forecast, quote desk, OT vs margin, confirm-and-send."}));
}

TEST_F(MakeHubTest, SpanishTranslatesTheStringTableTilesOnly) {
  show({A::inventoryOps, A::financePurchasing}, "es");
  const Texts all = texts();
  EXPECT_EQ(all[0], "Baltrune Make");
  EXPECT_EQ(all[1],
            "LDM, órdenes de fabricación, recepción de chasis, importación de LDM y compras.");
  EXPECT_EQ(all[2], "Fabricación");
  // The list mixes translated texts with the literals that stay English, so translating one of
  // those literals on the hub means changing it here too.
  for (const char* text :
       {"LDM", "Define ensambles multinivel y operaciones", "Crear / editar LDM",
        "Órdenes de fabricación", "Libera trabajo al piso y rastrea WIP", "Recibir chasis",
        "Escanea VIN, entra a inventario, asigna a una orden e imprime",
        "Nueva orden de fabricación", "Importar LDM",
        "Importa y compara LDM de ingeniería / fabricación", "Dónde se usa",
        // Kept in English.
        "Engagements", "Buy this week", "Imported BOMs", "Quality inspection", "MRP planning",
        "Shop floor", "Import from ZOZIV", "Machines", "Manufacturing reports",
        "Change requests (ECR)", "Change savings",
        // Purchasing.
        "Compras", "Solicitudes de compra", "Aprobar compras de refacciones", "Órdenes de compra",
        "Proveedores", "Baltrune Plan"})
    EXPECT_TRUE(shown(all, text)) << text;
  // The headings must be gone in English. "Manufacturing reports" is still on screen, but it does
  // not trip this check because shown compares whole strings.
  EXPECT_FALSE(shown(all, "Manufacturing"));
  EXPECT_FALSE(shown(all, "Purchasing"));
}

TEST_F(MakeHubTest, EveryTileOpensItsPathOverTheHub) {
  std::vector<std::string> paths = kManufacturingPaths;
  paths.insert(paths.end(), kPurchasingPaths.begin(), kPurchasingPaths.end());
  show({A::inventoryOps, A::financePurchasing});
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    // Returns to the hub before each tap; otherwise the page opened by the previous tile would
    // still lie over it.
    router_->go("/make");
    t_.pumpAndSettle();
    t_.tap(find::byKey(ValueKey("make-tile" + path)));
    t_.pumpAndSettle();
    EXPECT_TRUE(t_.exists(find::text("page " + path)));
    // Two pages mean that the tile pushed its route and did not replace the hub, which must still
    // be the first page so that going back returns to it.
    ASSERT_EQ(router_->pages().size(), 2u);
    EXPECT_EQ(router_->pages().front().state.location, "/make");
  }
}

// Both areas are granted, so missing tiles can be put down to the network and not to the user's
// rights.
TEST_F(MakeHubTest, OffTheCompanyNetworkTheHubStaysClosed) {
  // The backend and the reader are set before show, because the gate consults them when the hub is
  // built.
  NetworkAccessService::instance().setBackend(std::make_shared<ClosedNetwork>());
  NetworkAccessService::instance().setWifiReader(std::make_shared<CafeWifi>());
  show({A::inventoryOps, A::financePurchasing});
  EXPECT_TRUE(t_.exists(find::text(kCompanyNetworkRequired)));
  // The list must be absent from the tree, not merely covered by the message.
  EXPECT_FALSE(t_.exists(find::byKey(ValueKey("make-hub-list"))));
  // TearDown resets the backend but not the reader, so the reader is put back here. The checks
  // above are EXPECT_ ones, so a failed check still lets this line run.
  NetworkAccessService::instance().setWifiReader(std::make_shared<net::NetworkManagerWifiReader>());
}

}  // namespace
}  // namespace app
