// Request and storefront rows as the inbox and the extra websites read them: defaults, loose
// numbers, addresses and lists, labels, and the columns that must not parse.
#include "app/show/show_request_records.h"

#include <gtest/gtest.h>

#include "app/show/show_storefronts_service.h"

namespace app {
namespace {

using base::Json;

TEST(ShowRequestRows, Defaults) {
  const auto f = ShowFeatureRequestRecord::fromRow(Json::object());
  EXPECT_EQ(f.title, "Feature request");
  EXPECT_EQ(f.statusLabel(), "New");
  // A null column has to act like a missing one, or the quantity would lose its default of 1.
  const auto c = ShowConfigurationRecord::fromRow({{"quantity", nullptr}});
  EXPECT_EQ(c.productName, "Product");
  EXPECT_EQ(c.quantity, 1);
  // A fraction is cut off, not rounded: 2.9 gives 2, where rounding would give 3.
  EXPECT_EQ(ShowConfigurationRecord::fromRow({{"quantity", 2.9}}).quantity, 2);
  const auto o = ShowOrderRecord::fromRow(Json::object());
  EXPECT_FALSE(o.isPurchase());
  EXPECT_EQ(o.paymentStatus, "unpaid");
  EXPECT_EQ(ShowOrderRecord::fromRow({{"order_type", "purchase"}}).isPurchase(), true);
}

// The last row pins the fallback: a status without a label of its own is shown as stored, so "odd"
// stays "odd" and is not decided.
TEST(ShowRequestRows, StatusesAndDecisions) {
  struct Case {
    const char* status;
    const char* label;
    bool decided;
  } requests[] = {{"approved", "Approved", true},
                  {"rejected", "Rejected", true},
                  {"quoted", "Quoted", false},
                  {"engineering_review", "In engineering review", false},
                  {"odd", "odd", false}};
  for (const Case& c : requests) {
    const auto r = ShowFeatureRequestRecord::fromRow({{"status", c.status}});
    EXPECT_EQ(r.statusLabel(), c.label);
    // The status is streamed into the message because a bare true/false mismatch would not tell
    // which row failed.
    EXPECT_EQ(r.isDecided(), c.decided) << c.status;
  }
  // A paid order no longer counts as open, while one under review still does.
  EXPECT_FALSE(ShowOrderRecord::fromRow({{"status", "paid"}}).isOpen());
  EXPECT_TRUE(ShowOrderRecord::fromRow({{"status", "reviewing"}}).isOpen());
  EXPECT_EQ(ShowOrderRecord::fromRow({{"status", "pending_payment"}}).statusLabel(),
            "Awaiting payment");
}

TEST(ShowRequestRows, AddressesListsAndTheEmbeddedProduct) {
  // The option list mixes an object, a number and a string; only the object may survive, hence the
  // size of 1 below.
  const auto c =
      ShowConfigurationRecord::fromRow({{"shipping_address", Json::object()},
                                        {"billing_address", {{"city", "Reno"}}},
                                        {"option_summary", {{{"name", "Cab"}}, 3, "x"}}});
  // An address object without members reads as no address, while one holding just a city is kept
  // whole.
  EXPECT_FALSE(c.shippingAddress);
  EXPECT_EQ(c.billingAddress, (Json{{"city", "Reno"}}));
  EXPECT_EQ(c.options.size(), 1u);
  EXPECT_TRUE(ShowConfigurationRecord::fromRow({{"option_summary", "Cab"}}).options.empty());
  // The product name comes from the "name" inside the embedded object. The unreadable decision
  // time is dropped without an exception, unlike the wrongly typed columns at the end of this
  // test.
  const auto f = ShowFeatureRequestRecord::fromRow({{"show_machines", {{"name", "Press"}}},
                                                    {"decided_at", "not a time"},
                                                    {"created_at", "2026-03-01T10:00:00Z"},
                                                    {"estimated_cost_cents", 1200}});
  EXPECT_EQ(f.productName, "Press");
  EXPECT_FALSE(f.decidedAt);
  // The first 19 characters run from the year to the seconds, so the check does not depend on how
  // fractions or the zone suffix are written.
  EXPECT_EQ(f.created.toUtc().toIso8601String().substr(0, 19), "2026-03-01T10:00:00");
  // A plain string in place of the embedded object gives no product name, and does not throw.
  EXPECT_FALSE(ShowFeatureRequestRecord::fromRow({{"show_machines", "Press"}}).productName);
  EXPECT_THROW(ShowFeatureRequestRecord::fromRow({{"details", 5}}), base::JsonTypeError);
  EXPECT_THROW(ShowOrderRecord::fromRow({{"total_cents", "12"}}), base::JsonTypeError);
}

TEST(ShowRequestRows, CustomerLabel) {
  // Name and company are trimmed, and a blank one counts as missing, so "Ann" with " " gives "Ann"
  // and no dangling separator. The e-mail is returned with its spaces, as " a@x " shows.
  struct Case {
    std::optional<std::string> name, company, email;
    const char* want;
  } cases[] = {
      {"  Ann Lee ", "Acme", "a@x", "Ann Lee \u00b7 Acme"},
      {"Ann", " ", std::nullopt, "Ann"},
      {std::nullopt, " Acme ", "a@x", "Acme"},
      {" ", std::nullopt, " a@x ", " a@x "},
      {std::nullopt, std::nullopt, std::nullopt, "Anonymous visitor"},
  };
  for (const Case& c : cases) EXPECT_EQ(showCustomerLabel(c.name, c.company, c.email), c.want);
}

TEST(ShowStorefrontRows, NullsAndWrongTypes) {
  // Null falls back to the defaults: the name becomes "Storefront" and the storefront stays
  // enabled. Only an explicit false turns it off.
  const auto r =
      ShowStorefrontRecord::fromRow({{"id", "s1"}, {"name", nullptr}, {"is_enabled", nullptr}});
  EXPECT_EQ(r.name, "Storefront");
  EXPECT_TRUE(r.isEnabled);
  EXPECT_FALSE(ShowStorefrontRecord::fromRow({{"is_enabled", false}}).isEnabled);
  EXPECT_THROW(ShowStorefrontRecord::fromRow({{"accent", 3}}), base::JsonTypeError);
  EXPECT_THROW(ShowStorefrontRecord::fromRow({{"headline", true}}), base::JsonTypeError);
}

}  // namespace
}  // namespace app
