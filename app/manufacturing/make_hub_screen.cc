/*
 * Builds the Make menu from two tables of tiles, one for manufacturing and one for purchasing.
 * build starts with the title and intro, then adds a heading and its tiles for each area the
 * user's access allows. A tile's path is both the route it pushes and the end of its widget key,
 * so tests and navigation depend on the same string. Table order is screen order. The finished
 * list sits inside the network gate.
 */
#include "app/manufacturing/make_hub_screen.h"

#include <string>
#include <utility>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/l10n/inline_texts.h"
#include "app/services/identity/role_access_service.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/hub_tile.h"
#include "app/widgets/network_access_gate.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

// Some icons are shared, so changing one alters several tiles: kMachine is on Engagements, build
// orders and Machines, and kInsights on MRP planning, Change activity and Baltrune Plan.
const IconData kMachine{0xf049}, kBasket{0xe8cb}, kSwapVert{0xe8d5}, kTree{0xe97a},
    kAddCircle{0xe148}, kChecklist{0xe6b1}, kInsights{0xf092}, kReceiptLong{0xef6e},
    kDashboard{0xe871}, kQuote{0xf1b6}, kFileMove{0xe675}, kView3d{0xe9fe}, kQrCode{0xef6b},
    kFactory{0xebbc}, kQrScanner{0xf206}, kListCheck{0xe065}, kUploadFile{0xe9fc},
    kFindInPage{0xe880}, kAnalytics{0xef3e}, kTableChart{0xe265}, kChangeCircle{0xe2e7},
    kAssignment{0xe85d}, kPriceCheck{0xf04b}, kAssignmentReturn{0xe860}, kSavings{0xe2eb},
    kCartCheckout{0xeb88}, kTruck{0xe558};

constexpr Color kBlue = Color(0xFF2F6FDE), kGreen = Color(0xFF4B986C), kTeal = Color(0xFF1F8A8A),
                kOrange = Color(0xFFE0813A), kPurple = Color(0xFF7A5AC8), kRed = Color(0xFFD0524A),
                kIndigo = Color(0xFF4A5BC4), kAmber = Color(0xFFC9962B), kSlate = Color(0xFF5A6B7E);

// The tables fill this by position. title, subtitle and path are all strings, so swapping two of
// them still compiles and shows up as a wrong label or a dead route.
struct Entry {
  IconData icon;
  Color accent;
  std::string title, subtitle, path;
  // A compact tile is drawn without its subtitle, though the tables still give one. Rows that
  // leave out the last value get the full tile.
  bool compact = false;
};

// Texts taken from s follow the app's language; the literal ones stay English in Spanish too.
// Paths must be unique within the hub because the tile keys are made from them. The hub test
// repeats these paths in the same order and expects 28 tiles, so adding or removing a row means
// changing the test as well.
std::vector<Entry> manufacturingEntries(const AppLocalizations& s) {
  return {
      {kMachine, kBlue, "Engagements",
       "R&D contract on a machine \u2014 reuse the BOMs you already have.", "/engagements"},
      {kBasket, kGreen, "Buy this week",
       "One list from open builds and jobs. Send it to purchasing.", "/make/buy-week"},
      {kSwapVert, kIndigo, "Imported BOMs",
       "eBOM \u2192 shop BOM \u2192 build BOM. One revision story.", "/bom-records", true},
      {kTree, kTeal, s.boms(), s.bomsSubtitle(), "/boms"},
      {kAddCircle, kTeal, s.createBom(),
       "Define assembly with eBOM / mBOM / qBOM import and guidance.", "/boms/new", true},
      {kChecklist, kGreen, "Quality inspection",
       "Pass, fail, re-pass after a correction, and add photos to the synced folder.",
       "/quality-inspection"},
      {kMachine, kOrange, s.buildOrders(), s.buildOrdersSubtitle(), "/build-orders"},
      {kInsights, kPurple, "MRP planning",
       "Shortages from open builds and sales orders, with suggested buys.", "/mrp-planning"},
      {kReceiptLong, kBlue, "Sales orders",
       "Make-to-order lines that turn into build orders and shipments.", "/sales-orders", true},
      {kDashboard, kSlate, "Shop floor", "Running builds, travelers, and serial genealogy.",
       "/shop-floor", true},
      {kQuote, kAmber, "Supplier RFQs", "Ask suppliers for prices, then award the winner to a PO.",
       "/purchase-rfqs", true},
      {kFileMove, kIndigo, "Import from ZOZIV",
       "Bring parts, BOMs, and suppliers over from a ZOZIV export.", "/zoziv-import", true},
      {kView3d, kGreen, "Baltrune Show",
       "Orbit the 3D model, jump camera views, configure options, then release.",
       "/show/configure"},
      {kQrCode, kOrange, "Material handler",
       "Print bin tabs, pick a build or multi-area walk, confirm drop-off.", "/material-handler"},
      {kFactory, kSlate, "Work stations",
       "Electronic queue by work center \u2014 print travelers for the floor.", "/workstations"},
      {kMachine, kTeal, "Machines",
       "Life history \u2014 build, inspection, rework, warranty, and service on one VIN/serial.",
       "/machines"},
      {kQrScanner, kBlue, s.receiveChassis(), s.receiveChassisSubtitle(), "/chassis-receive"},
      {kListCheck, kOrange, s.newBuildOrder(), s.newBuildOrderSubtitle(), "/build-orders/new",
       true},
      {kUploadFile, kPurple, s.bomImport(), s.bomImportSubtitle(), "/bom-upload"},
      {kFindInPage, kSlate, s.whereUsed(), s.whereUsedSubtitle(), "/where-used", true},
      {kAnalytics, kIndigo, "Manufacturing reports",
       "Shortage aging, scrap/yield, throughput, and exports.", "/manufacturing-reports"},
      {kTableChart, kIndigo, "Shop report builder",
       "Build custom shop reports from curated templates.", "/shop-report-builder", true},
      {kChangeCircle, kRed, "Engineering changes (ECO)",
       "ECO cut-in, effectivity, and engineer release.", "/engineering-changes"},
      {kAssignment, kRed, "Change requests (ECR)",
       "What the floor raised: a photo, a part number and what is wrong with it.",
       "/engineering-change-requests", true},
      {kInsights, kRed, "Change activity", "A year of ECOs and ECRs: raised, done, open, rejected.",
       "/engineering-change-dashboard", true},
      {kPriceCheck, kAmber, "Part sourcing",
       "Compare prices and lead times, and watch what is going obsolete.", "/part-sourcing", true},
      {kAssignmentReturn, kOrange, "Returns (RMA)",
       "Bad parts going back, and the replacements coming in.", "/rmas", true},
      {kSavings, kGreen, "Change savings", "What a change project takes off the cost of a machine.",
       "/change-savings", true},
  };
}

// Texts come in three ways here: from the string table, from tr with both languages written
// inline, and as plain English for Baltrune Plan. Purchase orders and suppliers are compact, so
// their inline subtitles do not appear on the hub in either language.
std::vector<Entry> purchasingEntries(const AppLocalizations& s) {
  const bool es = s.isSpanish();
  return {
      {kCartCheckout, kAmber, s.purchaseRequests(), s.purchaseRequestsSubtitle(),
       "/purchase-requests"},
      {kReceiptLong, kAmber, s.purchaseOrders(),
       tr(es, "Create and send branded PO PDFs to suppliers",
          "Crea y envía OC en PDF con marca a proveedores"),
       "/purchase-orders", true},
      {kTruck, kSlate, s.suppliers(),
       tr(es, "Manage approved vendors", "Administra proveedores aprobados"), "/suppliers", true},
      {kInsights, kTeal, "Baltrune Plan",
       "Year/release forecast, quote desk, OT vs margin, confirm-and-send.", "/baltrune-plan"},
  };
}

}  // namespace

MakeHubScreen::MakeHubScreen(Key key) : StatelessWidget(std::move(key)) {}

Widget MakeHubScreen::build(BuildContext& context) const {
  const auto& s = AppLocalizations::of(context);
  const auto& theme = WexloomTheme::of(context);
  // Access is read again on each build, so the sections reflect the user's rights at the time of
  // that build.
  const auto& access = RoleAccessService::instance();

  std::vector<Widget> rows;
  rows.push_back(
      Text(s.makeHubTitle(), {.style = theme.headlineSmall().merge({.fontWeight = 700})}));
  rows.push_back(SizedBox({.height = 4}));
  rows.push_back(Text(s.makeHubIntro(),
                      {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})}));
  // Tile callbacks run after build has returned, so they copy this pointer. It relies on the hub's
  // element living as long as its tiles.
  BuildContext* hub = &context;
  // Appends one heading and its tiles to rows. It captures build's locals by reference, so it may
  // be called only while build is running. The key "purchasing" gives the heading
  // "make-section-purchasing".
  const auto section = [&](const char* key, const std::string& caption,
                           const std::vector<Entry>& entries) {
    rows.push_back(Padding(
        {.padding = EdgeInsets::fromLTRB(4, 20, 4, 6),
         .child = Text(caption, {.key = ValueKey(std::string("make-section-") + key),
                                 .style = theme.labelMedium().merge(
                                     {.color = theme.secondaryText(), .fontWeight = 600})})}));
    for (const Entry& e : entries) {
      // The entries are a temporary that is gone once section returns, so the callback needs its
      // own copy of the path. For "/boms" the tile's key is "make-tile/boms" and a tap pushes
      // "/boms".
      const std::string path = e.path;
      rows.push_back(
          hubTile(context, HubTile{e.icon, e.accent, e.title, e.subtitle, "make-tile" + path,
                                   [hub, path] { (void)Router::of(*hub).push(path); }, e.compact}));
    }
  };
  // The two areas are tested independently: a user may see both sections, one, or just the title
  // and intro. The manufacturing table is built only when it will be shown.
  if (access.can(AppArea::inventoryOps))
    section("manufacturing", s.manufacturing(), manufacturingEntries(s));
  if (access.can(AppArea::financePurchasing))
    section("purchasing", s.purchasing(), purchasingEntries(s));

  // The gate wraps the whole scaffold, so a refused network hides the title and intro as well as
  // the tiles. rows is moved from here, so section must not be called after this point.
  return NetworkAccessGate(
      {.child = Scaffold({.body = ListView({.key = ValueKey("make-hub-list"),
                                            .padding = EdgeInsets::fromLTRB(
                                                16, 20, 16, scrollBottomInset(context)),
                                            .children = std::move(rows)})})});
}

}  // namespace app
