// The estimate list on the app's router against the local backend: a payment recorded elsewhere
// while the list is open reloads it, through the real services and the money notice.
#include <gtest/gtest.h>

#include <string>

#include "app/services/invoices/invoice_service.h"
#include "app/services/testing/organization_backend_test.h"
#include "app/wexloom/nav/router_test_support.h"
#include "base/time.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using supabase::testing::wait;
using ui::find::text;

class EstimateListBackendTest : public testing::OrganizationBackendTest {
 protected:
  void newEstimate(const std::string& number) {
    sql("insert into public.estimates (organization_id, client_id, amount, estimate_number, "
        "status) values ($1::uuid, $2::bigint, 120, $3, 'draft')",
        {orgId_, std::to_string(client_), number});
  }
};

TEST_F(EstimateListBackendTest, APaymentRecordedElsewhereReloadsTheList) {
  client_ = newClient(orgId_, "Ann");
  newEstimate("EST-L-1");
  testing::RouterHarness h("/estimates");
  h.t.pumpUntil([&] { return h.t.exists(text("EST-L-1")); }, "the first read");

  // Written where no notice is raised: the open list does not know of it yet.
  newEstimate("EST-L-2");
  h.settle();
  ASSERT_FALSE(h.t.exists(text("EST-L-2")));

  const std::int64_t invoice = idOf(
      "insert into public.invoices (organization_id, client_id, amount, status, invoice_number) "
      "values ($1::uuid, $2::bigint, 100, 'sent', 'INV-L-1') returning id",
      {orgId_, std::to_string(client_)});
  wait(InvoiceService::instance().recordPayment(invoice, "Cash", std::nullopt,
                                                base::DateTime::now(), 40));
  h.t.pumpUntil([&] { return h.t.exists(text("EST-L-2")); }, "the reload after the payment");
  EXPECT_TRUE(h.t.exists(text("EST-L-1")));
}

}  // namespace
}  // namespace app
