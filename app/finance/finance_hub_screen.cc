/*
 * Builds the finance menu as one flat list of captions and tiles, chosen by the areas the role
 * service allows. The widget only carries its actions; its state makes the rows anew on each
 * build, section by section, so the order of the code is the order on screen. Tapping a tile
 * pushes its path on the router, leaving the hub beneath. The export tile instead starts a task in
 * the state, which waits for the result and reports it in a snack bar.
 */
#include "app/finance/finance_hub_screen.h"

#include <utility>
#include <vector>

#include "app/custom_code/actions/export_invoices_quickbooks_csv.h"
#include "app/l10n/app_localizations.h"
#include "app/services/identity/role_access_service.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/widgets/hub_tile.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

// Icons and accents carry no meaning; each tile has its own.
const IconData kReceipt{0xef6e}, kAddDoc{0xe89c}, kRequestQuote{0xf1b6}, kNoteAdd{0xe89c},
    kMenuBook{0xea19}, kPercent{0xeb58}, kReceiptLong{0xef6e}, kCar{0xe531}, kPhone{0xe0b0},
    kCart{0xe8cc}, kOrders{0xe8cc}, kStore{0xe8d1}, kInsights{0xf092}, kSync{0xe627},
    kCard{0xe870}, kDownload{0xe2c4}, kSchedule{0xe8b5}, kBadge{0xea67}, kTimesheet{0xe85d},
    kTune{0xe429}, kBarChart{0xe26b}, kPaid{0xf041}, kLoyalty{0xe89a}, kBank{0xe84f};

constexpr Color kBlue = Color(0xFF2F6FDE), kGreen = Color(0xFF4B986C), kTeal = Color(0xFF1F8A8A),
                kOrange = Color(0xFFE0813A), kPurple = Color(0xFF7A5AC8), kRed = Color(0xFFD0524A),
                kIndigo = Color(0xFF4A5BC4), kAmber = Color(0xFFC9962B), kPink = Color(0xFFC2527F),
                kSlate = Color(0xFF5A6B7E);

using TileSpec = HubTile;

// Keeps no fields of its own: access, language and theme are read again at each build, and the
// export's progress lives in its task alone.
class FinanceHubState : public State<FinanceHubScreen> {
 public:
  Widget build(BuildContext& context) override {
    const auto& s = AppLocalizations::of(context);
    const auto& theme = WexloomTheme::of(context);
    const auto& access = RoleAccessService::instance();
    const auto can = [&access](AppArea a) { return access.can(a); };

    std::vector<Widget> rows;
    rows.push_back(Text(s.financeAndBilling(), {.style = theme.headlineSmall().merge(
                                                    {.fontWeight = 700})}));
    rows.push_back(SizedBox({.height = 4}));
    rows.push_back(
        Text(s.financeHubIntro(), {.style = theme.bodyMedium().merge(
                                       {.color = theme.secondaryText()})}));
    // Appends a caption and then its tiles to rows. The key is separate from the caption so that
    // it stays the same in every language. An empty tile list would still leave a caption, so
    // callers check access first.
    const auto section = [&](const std::string& key, const std::string& caption,
                             const std::vector<TileSpec>& tiles) {
      rows.push_back(Padding(
          {.padding = EdgeInsets::fromLTRB(4, 20, 4, 6),
           .child = Text(caption, {.key = ValueKey("finance-section-" + key),
                                   .style = theme.labelMedium().merge(
                                       {.color = theme.secondaryText(), .fontWeight = 600})})}));
      for (const auto& tile : tiles) rows.push_back(hubTile(context, tile));
      rows.push_back(SizedBox({.height = 4}));
    };
    // Taps come after build has returned, so the callbacks copy this pointer and the path instead
    // of referring to build's locals. The router is looked up at the tap.
    BuildContext* hub = &context;
    const auto open = [hub](const std::string& path) {
      return [hub, path] { (void)Router::of(*hub).push(path); };
    };
    // A tile with a subtitle. The path serves as both the target and the end of the key, so it
    // must start with a slash: "/invoices" gives "finance-tile/invoices". Changing a path
    // therefore changes the tile's key too.
    const auto full = [&](IconData icon, Color accent, std::string title, std::string subtitle,
                          const std::string& path) {
      return TileSpec{icon, accent, std::move(title), std::move(subtitle), "finance-tile" + path,
                      open(path)};
    };
    // The smaller tile: no subtitle, and the last value marks it compact.
    const auto compact = [&](IconData icon, Color accent, std::string title,
                             const std::string& path) {
      return TileSpec{icon, accent, std::move(title), "", "finance-tile" + path, open(path), true};
    };

    // Either area opens the section, and the checks inside then pick the tiles that belong to one
    // area alone.
    if (can(AppArea::financeInvoices) || can(AppArea::financeEstimates)) {
      std::vector<TileSpec> tiles;
      if (can(AppArea::financeInvoices)) {
        tiles.push_back(full(kReceipt, kBlue, s.invoices(), s.invoicesSubtitle(), "/invoices"));
        tiles.push_back(compact(kAddDoc, kBlue, s.createInvoice(), "/create-invoice"));
      }
      if (can(AppArea::financeEstimates)) {
        tiles.push_back(
            full(kRequestQuote, kPurple, s.estimates(), s.estimatesSubtitle(), "/estimates"));
        tiles.push_back(compact(kNoteAdd, kPurple, s.createEstimate(), "/create-estimate"));
      }
      // The pricebook and tax settings serve both invoices and estimates, so either area is
      // enough. With invoices only, the section holds Invoices, Create Invoice, Service Pricebook
      // and Tax Settings.
      tiles.push_back(full(kMenuBook, kTeal, s.servicePricebook(), s.servicePricebookSubtitle(),
                           "/pricebook"));
      tiles.push_back(compact(kPercent, kSlate, s.taxSettings(), "/tax-settings"));
      section("billing", s.billing(), tiles);
    }
    // This condition must name the same areas as the checks inside. A new tile with its own area
    // has to be added in both places, or it stays hidden from a user who has that area only.
    if (can(AppArea::financeExpenses) || can(AppArea::financeMileage) ||
        can(AppArea::financePhoneTime)) {
      std::vector<TileSpec> tiles;
      if (can(AppArea::financeExpenses))
        tiles.push_back(full(kReceiptLong, kGreen, s.expenseReceipts(),
                             s.expenseReceiptsSubtitle(), "/expense-receipts"));
      if (can(AppArea::financeMileage))
        tiles.push_back(full(kCar, kOrange, s.mileageAndTravel(), s.mileageAndTravelSubtitle(),
                             "/mileage"));
      if (can(AppArea::financePhoneTime))
        tiles.push_back(
            full(kPhone, kIndigo, s.phoneTime(), s.phoneTimeSubtitle(), "/phone-time"));
      section("fieldFinance", s.fieldFinance(), tiles);
    }
    // One area covers the whole section, so the tiles need no checks of their own.
    if (can(AppArea::financePurchasing)) {
      section("purchasing", s.purchasing(),
              {full(kCart, kAmber, s.purchaseRequests(), s.purchaseRequestsSubtitle(),
                    "/purchase-requests"),
               compact(kOrders, kAmber, s.purchaseOrders(), "/purchase-orders"),
               compact(kStore, kSlate, s.suppliers(), "/suppliers"),
               full(kInsights, kTeal, "Baltrune Plan",
                    "Forecast buys, compare quotes, price overtime, confirm-and-send.",
                    "/baltrune-plan")});
    }
    // The export area is left out here on purpose of the rule below: export alone shows no
    // Integrations section, and the export tile appears only beside QuickBooks or Stripe.
    if (can(AppArea::financeQbo) || can(AppArea::financeStripe)) {
      std::vector<TileSpec> tiles;
      if (can(AppArea::financeQbo))
        tiles.push_back(full(kSync, kGreen, s.quickBooksOnline(), s.quickBooksOnlineSubtitle(),
                             "/qbo-connect"));
      if (can(AppArea::financeStripe))
        tiles.push_back(full(kCard, kIndigo, s.stripePayments(), s.stripePaymentsSubtitle(),
                             "/stripe-connect"));
      // This tile opens no path, so its key is spelled out and its tap runs the export in this
      // state.
      if (can(AppArea::financeExport))
        tiles.push_back(TileSpec{kDownload, kBlue, s.exportQuickBooksCsv(), "",
                                 "finance-tile-export", [this] { runExport(); }, true});
      section("integrations", s.integrations(), tiles);
    }
    {
      // No check guards this section, so a user without a single finance area still gets it.
      std::vector<TileSpec> tiles{
          full(kSchedule, kBlue, "Schedule & time", "Clock, vacation, sick, and approvals",
               "/schedule"),
          compact(kBadge, kTeal, "Time card", "/time-card"),
          compact(kTimesheet, kSlate, s.timesheets(), "/timesheets")};
      if (can(AppArea::timeAdjustments))
        tiles.push_back(compact(kTune, kOrange, s.timeAdjustments(), "/time-adjustments"));
      tiles.push_back(full(kBarChart, kPurple, s.businessReports(), s.businessReportsSubtitle(),
                           "/reports"));
      // The same area as for time adjustments above, checked a second time because the reports
      // tile stands between the two.
      if (can(AppArea::timeAdjustments))
        tiles.push_back(full(kPaid, kGreen, "Commissions & spiffs",
                             "Plans, payouts, and approvals for your techs", "/commissions"));
      tiles.push_back(full(kLoyalty, kPink, "Memberships",
                           "Recurring plans, member pricing, and renewals", "/memberships"));
      tiles.push_back(compact(kBank, kRed, s.consumerFinancing(), "/financing-config"));
      section("timeAndPayroll", s.timeAndPayroll(), tiles);
    }

    return Scaffold({
        .body = ListView({.key = ValueKey("finance-hub-list"),
                          .padding = EdgeInsets::fromLTRB(16, 20, 16, scrollBottomInset(context)),
                          .children = std::move(rows)}),
    });
  }

 private:
  // The tile stays enabled: a second tap starts a second export. A hub closed meanwhile shows
  // nothing, since the task ends with its state.
  Task<> runExport() {
    // The callback is read and called before the wait, so nothing taken from the widget is needed
    // once the export has ended. An empty callback falls through to the real export.
    const auto& run = widget().actions.exportCsv;
    auto exported = run ? run() : exportInvoicesQuickBooksCsv();
    // An empty result means success and shows the localized notice; a text such as "No invoices to
    // export." is shown as it is.
    const std::optional<std::string> failure = co_await exported;
    // Looked up after the wait, so the notice uses the language in force when the export ends.
    const auto& s = AppLocalizations::of(context());
    (void)ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(failure.value_or(s.quickBooksCsvExported()))}));
  }
};

}  // namespace

// Inside the parentheses the name means the parameter, so the argument is moved into the member of
// the same name.
FinanceHubScreen::FinanceHubScreen(FinanceHubActions actions, Key key)
    : StatefulWidget(std::move(key)), actions(std::move(actions)) {}

std::shared_ptr<StateBase> FinanceHubScreen::createState() const {
  return std::make_shared<FinanceHubState>();
}

}  // namespace app
