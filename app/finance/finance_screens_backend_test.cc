// The commissions and business report screens with the app's own services against the local
// backend, signed in as the organization's owner: the rounds of reads between opening each and
// its first content.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/finance/business_report_screen.h"
#include "app/finance/commissions_screen.h"
#include "app/l10n/app_localizations.h"
#include "app/services/commissions/commission_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "platform/http/testing/rounds_counter.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;

class FinanceScreensBackendTest : public testing::OwnerBackendTest {
 protected:
  FinanceScreensBackendTest() : OwnerBackendTest({.tag = "finance-screens", .client = "Ann"}) {}

  // The rounds heard when the screen first shows the widget keyed shownKey.
  int roundsToFirstContent(Widget home, const std::string& shownKey) {
    WidgetTester t;
    http::testing::ClientRounds rounds;
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .localizationsDelegates = AppLocalizations::delegates(),
                      .home = std::move(home)}));
    int atFirstContent = 0;
    t.pumpUntil(
        [&] {
          atFirstContent = rounds.rounds();
          return t.exists(find::byKey(ValueKey(shownKey)));
        },
        shownKey);
    return atFirstContent;
  }
};

// The plans, the month's entries and the technicians need no answer of one another: a read added
// in series shows here.
TEST_F(FinanceScreensBackendTest, TheCommissionsTakeOneRoundOfReads) {
  auto& commissions = CommissionService::instance();
  const auto id =
      wait(commissions.upsertPlan(std::nullopt, "Spiff", CommissionBasis::flatPerJob, 40, true));
  ASSERT_TRUE(id);
  wait(commissions.addEntry(
      ownerId_, {.id = *id, .name = "Spiff", .basis = CommissionBasis::flatPerJob, .rate = 40},
      123456, base::DateTime::now()));
  EXPECT_EQ(roundsToFirstContent(make<CommissionsScreen>(), "commissions-summary"), 1);
}

// The window's invoices, jobs and payments and what they name (earlier payments, write-off
// lines, the jobs' technicians and invoices, the clients) come in one call.
TEST_F(FinanceScreensBackendTest, TheBusinessReportTakesOneRoundOfReads) {
  const std::string invoice = value(
      "insert into public.invoices (organization_id, client_id, amount, status, invoice_number) "
      "values ($1::uuid, $2::bigint, 100, 'partial', 'INV-BR1') returning id::text",
      {org_, std::to_string(client_)});
  sql("insert into public.payments (organization_id, invoice_id, amount, method, payment_date) "
      "values ($1::uuid, $2::bigint, 40, 'card', now())",
      {org_, invoice});
  sql("insert into public.jobs (organization_id, job_id, title, client_id, status) values "
      "($1::uuid, gen_random_uuid()::text, 'Roof', $2::bigint, 'completed')",
      {org_, std::to_string(client_)});
  EXPECT_EQ(roundsToFirstContent(make<BusinessReportScreen>(), "business-report-page"), 1);
}

}  // namespace
}  // namespace app
