// The finance hub, the expense receipts screen and the memberships screen drawn by the GTK
// renderer under the test X server against the local backend, in the light and dark themes, saved
// as PNG files (in BALTRUNE_SHOTS_DIR when set, else the build folder) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/expenses/expense_receipt_list_widget.h"
#include "app/finance/finance_hub_screen.h"
#include "app/finance/memberships_screen.h"
#include "app/l10n/app_localizations.h"
#include "app/services/finance/expense_receipt_service.h"
#include "app/services/memberships/membership_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;

// The base fixture is given the organization and client names that the pictures will show. The
// test fills that organization through the app's services, then draws each screen from what those
// services read back.
class FinanceScreensGuiTest : public testing::OwnerBackendTest {
 protected:
  FinanceScreensGuiTest()
      : OwnerBackendTest({.tag = "finance-shots", .organization = "Shots Co", .client = "Dana"}) {}

  // Draws one screen twice and checks both pictures. The screen comes in as a function, called
  // once per theme, so the dark picture starts from a newly built widget and not from the light
  // one's state. For example, "finance-hub" gives "finance-hub-light.png" and
  // "finance-hub-dark.png".
  void shoot(const std::string& name, const std::function<Widget()>& screen, Size size) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      const std::string file = name + (b == Brightness::dark ? "-dark.png" : "-light.png");
      // Adds the file name to a failure message, since both themes run through the same
      // expectations.
      SCOPED_TRACE(file);
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .localizationsDelegates = AppLocalizations::delegates(),
               .home = screen()}),
          ui::testing::shotPath(base::testing::buildPath("app/finance"), file), size,
          [](Element&) { ui::testing::spinFrames(60); });
      EXPECT_GT(shot.width, 0);
      // A screen that failed to draw tends to be one flat colour, so at least nine colours are
      // asked for.
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
};

TEST_F(FinanceScreensGuiTest, HubExpensesAndMembershipsInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // GTK reports false here when it cannot open a display, and the assertion ends the test before
  // any widget is drawn.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";

  auto& expenses = ExpenseReceiptService::instance();
  // The report must exist first because the materials receipt carries its id. The other two
  // receipts name no report, so the list has both kinds to show.
  const auto trip = wait(expenses.createReport({.title = "Dallas install", .kind = "project"}));
  wait(expenses.submitReceipt("materials", std::nullopt, base::DateTime::now(), "Hardware Hut",
                              Money::fromDouble(86.4), {.reportId = trip}));
  wait(expenses.submitReceipt("fuel", std::nullopt, base::DateTime::now(), "Fuel Stop",
                              Money::fromDouble(42), {}));
  wait(expenses.submitReceipt("lodging", std::nullopt, base::DateTime::now(), "Riverside Inn",
                              Money::fromDouble(318.25), {}));
  auto& memberships = MembershipService::instance();
  wait(memberships.upsertPlan({.name = "Gold", .priceCents = 2500, .memberDiscountPercent = 10,
                               .includedVisits = 2}));
  wait(memberships.upsertPlan({.name = "Annual care", .priceCents = 19900,
                               .billingInterval = BillingInterval::yearly}));
  // The plans are read back because enrolling takes a whole plan. Both upserts have finished by
  // now, and the two enrolments below index the first two entries.
  const auto plans = wait(memberships.listPlans());
  wait(memberships.enroll(client_, plans[0]));
  wait(memberships.enroll(newClient(org_, "Rosa", "Jimenez"), plans[1]));

  shoot("finance-hub", [] { return make<FinanceHubScreen>(); }, {900, 1500});
  shoot("expense-receipts", [] { return make<ExpenseReceiptListWidget>(); }, {900, 1700});
  shoot("memberships", [] { return make<MembershipsScreen>(); }, {900, 700});
}

}  // namespace
}  // namespace app
