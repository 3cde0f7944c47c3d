// The invoice list against the local backend, signed in as the organization's owner: the rounds
// of requests between opening it and its invoices showing.
#include "app/invoices/invoice_list_widget.h"

#include <gtest/gtest.h>

#include <string>

#include "app/backend/sqlite/test_support.h"
#include "app/l10n/app_localizations.h"
#include "app/services/testing/owner_backend_test.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "platform/http/testing/rounds_counter.h"

namespace app {
namespace {

using namespace ui;

class InvoiceListBackendTest : public testing::OwnerBackendTest {
 protected:
  InvoiceListBackendTest() : OwnerBackendTest({.tag = "invoice-list", .client = "Ann"}) {}
};

// A request added in series shows here.
TEST_F(InvoiceListBackendTest, ItsInvoicesTakeOneRoundOfReads) {
  const std::string newest =
      sql("with i as (insert into public.invoices (organization_id, client_id, amount, status, "
          "invoice_number) select $1::uuid, $2::bigint, 100 + k, 'sent', 'INV-L' || k from "
          "generate_series(1, 5) k returning id) select max(id)::text as id from i",
          {org_, std::to_string(client_)})
          .at(0)
          .at("id")
          .get<std::string>();
  testing::ManagedDatabase local;
  http::testing::ClientRounds rounds;
  WidgetTester t;
  t.setWindowSize({1200, 900});
  t.pumpWidget(App({.localizationsDelegates = AppLocalizations::delegates(),
                    .home = make<InvoiceListWidget>(InvoiceListProps{})}));
  t.pumpUntil([&] { return t.exists(find::byKey(ValueKey("invoice-row-" + newest))); },
              "the newest invoice");
  EXPECT_EQ(rounds.rounds(), 1) << rounds.requests() << " requests";
  t.pumpAndSettle();
}

}  // namespace
}  // namespace app
