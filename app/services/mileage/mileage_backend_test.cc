// The travel log on the local backend: trips in the full form and, for a backend without the
// mode columns, the reduced one; a trip whose answer was lost stored once; billing on one draft
// invoice that a second bill or a foreign trip refuses whole; and nothing of another
// organization.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/mileage/mileage_service.h"
#include "app/services/testing/proxied_owner_backend_test.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;
using testing::FaultProxy;

// Runs the real service against the backend through a proxy that can answer, or lose the answer,
// in its place. Checks read the tables by SQL, so they see what was stored and not what the
// service reports.
class MileageBackendTest : public testing::ProxiedOwnerBackendTest {
 protected:
  MileageBackendTest()
      : ProxiedOwnerBackendTest({.tag = "mileage",
                                 .organization = "Miles Co",
                                 .client = "Ann",
                                 .otherOrganization = true}) {}

  MileageService& service() { return MileageService::instance(); }
  // The late hour is deliberate: at 21:30 in a zone five hours behind UTC it is already 15 March
  // in UTC, so a stored date of 2025-03-14 shows that the local day was taken.
  MileageTrip trip(double quantity, TravelMode mode = TravelMode::car, std::string unit = "mi") {
    return {.date = base::DateTime::local(2025, 3, 14, 21, 30),
            .quantity = quantity,
            .rate = 0.5,
            .mode = mode,
            .unit = std::move(unit),
            .startLocation = "Shop",
            .endLocation = "Client site",
            .purpose = "Delivery"};
  }
  // Fetches the whole row as JSON, whatever its organization, so a test can look at columns the
  // service does not return. The id is bound as text and cast in the query.
  Json row(std::int64_t id) {
    return Json::parse(
        value("select to_jsonb(m)::text from public.mileage_logs m where id = "
              "$1::bigint",
              {std::to_string(id)}));
  }
  // The condition is pasted into the statement as it stands, so the caller supplies the quotes
  // around its values.
  std::string count(const std::string& where) {
    return value("select count(*)::text from public.mileage_logs where " + where);
  }
};

// The three parts build on each other: each leaves one trip behind, and the list at the end
// expects exactly those three.
TEST_F(MileageBackendTest, TripsAreLoggedFullOrReducedAndAnUnansweredOneOnce) {
  const auto full = wait(service().logTrip(trip(42.5, TravelMode::van)));
  ASSERT_TRUE(full);
  Json stored = row(*full);
  EXPECT_EQ(stored["trip_date"], "2025-03-14");
  EXPECT_EQ(stored["travel_mode"], "van");
  EXPECT_EQ(stored["unit"], "mi");
  EXPECT_EQ(stored["purpose"], "Delivery");
  EXPECT_EQ(stored["user_id"], ownerId_);
  EXPECT_EQ(stored["billed"], false);

  // A backend that does not know the mode columns.
  proxy_->intercept = [](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    // Only an insert that names `travel_mode` is refused. The retry leaves that key out, so it
    // passes this test and reaches the real backend.
    if (r.method == "POST" && r.target.starts_with("/rest/v1/mileage_logs") &&
        r.body.find("travel_mode") != std::string::npos)
      return testing::ProxyAnswer{
          400, R"({"code":"PGRST204","message":"Could not find the 'travel_mode' column"})"};
    return std::nullopt;
  };
  const auto reduced = wait(service().logTrip(trip(3, TravelMode::equipment, "hr")));
  ASSERT_TRUE(reduced);
  stored = row(*reduced);
  // The reduced row has no mode column to fill, so the mode survives only as the label put before
  // the purpose.
  EXPECT_EQ(stored["travel_mode"], nullptr);
  EXPECT_EQ(stored["purpose"], "Equipment / Machine (by hours): Delivery");
  // Cleared before the next part, which would otherwise get the 400 answer and never lose one.
  proxy_->intercept = nullptr;

  // The insert lands but its answer never comes: an error, and the trip is there once.
  const std::string before = count("organization_id = '" + org_ + "'");
  proxy_->policy = [](const testing::ProxyRequest& r) {
    return r.method == "POST" && r.target.starts_with("/rest/v1/mileage_logs")
               ? FaultProxy::Step::kDropAnswer
               : FaultProxy::Step::kForward;
  };
  EXPECT_THROW(wait(service().logTrip(trip(7))), std::exception);
  proxy_->policy = nullptr;
  // Exactly one more row shows that a lost answer is not taken for a missing column. Had the
  // service retried with the reduced form, the count would have grown by two.
  EXPECT_EQ(std::stoi(count("organization_id = '" + org_ + "'")), std::stoi(before) + 1);

  const auto logs = wait(service().listLogs());
  ASSERT_EQ(logs.rows.size(), 3u);
  EXPECT_EQ(logs.unbilled, 3);
  EXPECT_EQ(MileageService::tripUnit(logs.rows.back()), "mi");
}

// Bills two trips of different units together, then tries the ways a bill can be turned down and
// checks that each leaves the invoices as they were.
TEST_F(MileageBackendTest, TripsAreBilledOnceOnOneDraftInvoice) {
  const auto km = *wait(service().logTrip(trip(12, TravelMode::car, "km")));
  const auto hours = *wait(service().logTrip(trip(3, TravelMode::equipment, "hr")));
  // An empty result is the success answer; a text would be the reason for a refusal.
  EXPECT_EQ(wait(service().addToInvoice(client_, {km, hours})), std::nullopt);
  const Json first = row(km);
  EXPECT_EQ(first["billed"], true);
  const std::string invoice = first["invoice_id"].dump();
  EXPECT_EQ(row(hours)["invoice_id"].dump(), invoice);
  // Read in id order so that the items can be compared by position with the trips.
  const auto items = Json::parse(
      value("select jsonb_agg(jsonb_build_object('d', description, 'q', quantity, 'p', unit_price) "
            "order by id)::text from public.invoice_items where invoice_id = $1::bigint",
            {invoice}));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["d"], "Mileage (2025-03-14 \u00b7 12 km: Shop \u2192 Client site)");
  EXPECT_EQ(items[0]["q"], 12);
  EXPECT_EQ(items[0]["p"], 0.5);
  EXPECT_EQ(items[1]["d"],
            "Equipment / Machine (by hours) (2025-03-14 \u00b7 3 hr: Shop \u2192 Client site)");
  EXPECT_EQ(value("select status from public.invoices where id = $1::bigint", {invoice}), "draft");

  // A second bill of the same trips is refused and makes no invoice.
  const std::string invoices = value(
      "select count(*)::text from public.invoices where "
      "organization_id = $1::uuid",
      {org_});
  // The trip is still found by the service's own query, billed or not. The refusal comes from the
  // backend while the invoice is created, and its message is passed on unchanged.
  EXPECT_EQ(wait(service().addToInvoice(client_, {km})),
            "These trips are already billed or were not found.");
  // So is a bill with another organization's trip: nothing of it is billed.
  const auto fresh = *wait(service().logTrip(trip(1)));
  // Inserted by SQL because `logTrip` writes only for the current organization.
  const std::string theirs = value(
      "insert into public.mileage_logs (organization_id, miles) values ($1::uuid, 5) returning "
      "id::text",
      {otherOrg_});
  // The service's query finds `fresh` alone, yet both ids go to the backend, which refuses the
  // pair. Billing just the rows found would have gone through with one trip.
  EXPECT_EQ(wait(service().addToInvoice(client_, {fresh, std::stoll(theirs)})),
            "These trips are already billed or were not found.");
  EXPECT_EQ(row(fresh)["billed"], false);
  // The same number as before the refused bills: no empty draft was left behind by either.
  EXPECT_EQ(
      value("select count(*)::text from public.invoices where organization_id = $1::uuid", {org_}),
      invoices);
  // No row at all is found for this id, so the service answers by itself before it asks for an
  // invoice.
  EXPECT_EQ(wait(service().addToInvoice(client_, {987654321})), "Entries not found.");
  EXPECT_EQ(wait(service().addToInvoice(client_, {})), "Select at least one entry.");
}

TEST_F(MileageBackendTest, NothingOfAnotherOrganizationAndNothingWithoutOne) {
  // A rate unlike the fallback, so that the next check cannot pass by falling back.
  sql("update public.organizations set default_mileage_rate = 0.7 where id = $1::uuid", {org_});
  EXPECT_EQ(wait(service().getDefaultRate()), 0.7);
  newClient(otherOrg_, "Theirs");
  const auto clients = wait(service().listClients());
  ASSERT_EQ(clients.size(), 1u);
  EXPECT_EQ(clients[0].id(), client_);
  sql("insert into public.mileage_logs (organization_id, miles) values ($1::uuid, 5)", {otherOrg_});
  EXPECT_TRUE(wait(service().listLogs()).rows.empty());

  // From here on there is no organization, while the 0.7 set above is still in the table; the
  // default rate must be the fallback all the same.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(wait(service().listLogs()).rows.empty());
  EXPECT_EQ(wait(service().getDefaultRate()), MileageService::kFallbackRate);
  EXPECT_EQ(wait(service().logTrip(trip(1))), std::nullopt);
  // The empty selection is tested before the organization, so it gives its own message even when
  // nobody is signed in.
  EXPECT_EQ(wait(service().addToInvoice(client_, {})), "Select at least one entry.");
  EXPECT_EQ(wait(service().addToInvoice(client_, {1})), "Not signed in.");
}

}  // namespace
}  // namespace app
