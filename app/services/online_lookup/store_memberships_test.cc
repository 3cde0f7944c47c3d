// Which store a vendor belongs to, what a membership does to its price, and the memberships kept
// per organization in the device's preferences.
#include "app/services/online_lookup/store_memberships.h"

#include <gtest/gtest.h>

#include "app/services/identity/auth_service.h"
#include "base/run_loop.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

// One list covers the price cases. The first entry takes 12.5 % off, so 40 becomes 40 × 0.875 =
// 35; the second has terms but no membership; the third is a member with nothing off. The last
// three are members whose percentages, 100, -5 and 150, must leave a price unchanged.
const std::vector<ShopMembership> kMemberships = {
    {.storeId = "lowes", .member = true, .discountPercent = 12.5, .freeShipping = true},
    {.storeId = "homedepot", .member = false, .discountPercent = 10, .freeShipping = true},
    {.storeId = "amazon", .member = true, .discountPercent = 0, .freeShipping = true},
    {.storeId = "costco", .member = true, .discountPercent = 100},
    {.storeId = "walmart", .member = true, .discountPercent = -5},
    {.storeId = "sams", .member = true, .discountPercent = 150},
};

// Checks the match and the terms drawn from it on the same vendor name. Names vary in letter case,
// punctuation, padding and trailing text, and one that names two stores must resolve to a single
// one. A price of 0 stays 0 and a missing price stays missing.
TEST(StoreMembershipsTest, VendorsMatchTheirStoreAndPrices) {
  const struct {
    const char* vendor;
    const char* store;  // nullptr: none
    std::optional<double> price, memberPrice;
    bool freeShipping;
  } cases[] = {
      {"Lowe's Home Improvement", "lowes", 40.0, 35.0, true},
      {"  LOWES #1832 ", "lowes", 0.0, 0.0, true},
      {"Home Depot Pro", "homedepot", 40.0, 40.0, false},  // not a member: its 10 % is ignored
      {"amazon.com via walmart", "amazon", 40.0, 40.0, true},  // discount 0
      {"Costco Wholesale #482", "costco", 40.0, 40.0, false},  // discount 100
      {"Wal-Mart Supercenter", "walmart", 40.0, 40.0, false},  // discount -5
      {"SAMS CLUB", "sams", 40.0, 40.0, false},                // discount 150
      {"Sam's", "sams", std::nullopt, std::nullopt, false},
      {"Grainger", nullptr, 40.0, 40.0, false},
      {"   ", nullptr, 40.0, 40.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vendor);
    const auto club = StoreMemberships::match(c.vendor);
    EXPECT_EQ(club ? club->id : std::string("none"), c.store ? c.store : "none");
    EXPECT_EQ(StoreMemberships::memberPrice(c.price, c.vendor, kMemberships), c.memberPrice);
    EXPECT_EQ(StoreMemberships::freeShipping(c.vendor, kMemberships), c.freeShipping);
  }
  // Positions matter as well as contents, because the order of this list settles a name that fits
  // several stores.
  EXPECT_EQ(StoreMemberships::clubs().size(), 6u);
  EXPECT_EQ(StoreMemberships::clubs()[1].name, "Sam's Club");
  EXPECT_EQ(StoreMemberships::clubs()[5].signInUrl, "https://www.lowes.com/u/login");
}

// A field of the wrong type falls back to its default without spoiling the others, and a record
// that merely lacks member keeps its id and its 7 %.
TEST(StoreMembershipsTest, StoredRecordsReadLeniently) {
  const struct {
    const char* json;
    ShopMembership want;
  } cases[] = {
      {R"({"store_id":"lowes","member":true,"discount_percent":12.5,"free_shipping":true})",
       {.storeId = "lowes", .member = true, .discountPercent = 12.5, .freeShipping = true}},
      {R"({"member":"true","free_shipping":1,"discount_percent":null})", {}},
      {R"({"store_id":"sams","discount_percent":7})", {.storeId = "sams", .discountPercent = 7}},
      {R"({"store_id":3,"discount_percent":"12"})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(ShopMembership::fromJson(base::Json::parse(c.json)), c.want);
    // Writing the expected record and reading it back must give it again, defaults included.
    EXPECT_EQ(ShopMembership::fromJson(c.want.toJson()), c.want);
  }
}

// Gives a test its own in-memory preferences and no organization, so lists start out under the
// device key. Both settings are process-wide, which is why TearDown undoes them.
class StoreMembershipServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs::Preferences::setInstanceForTesting(store_);
    AuthService::instance().setOrganizationContext(std::nullopt);
  }
  void TearDown() override {
    AuthService::instance().setOrganizationContext(std::nullopt);
    prefs::Preferences::setInstanceForTesting(nullptr);
  }
  static void signInTo(const std::string& org) {
    OrganizationContext context;
    context.organizationId = org;
    AuthService::instance().setOrganizationContext(context);
  }
  std::vector<ShopMembership> load() {
    return base::runUntil(StoreMembershipService::instance().load());
  }
  void save(std::vector<ShopMembership> list) {
    base::runUntil(StoreMembershipService::instance().save(std::move(list)));
  }
  std::shared_ptr<prefs::InMemoryPreferences> store_ =
      std::make_shared<prefs::InMemoryPreferences>();
};

TEST_F(StoreMembershipServiceTest, EachOrganizationKeepsItsOwnListOnTheDevice) {
  EXPECT_TRUE(load().empty());
  save({{.storeId = "costco", .member = true}});
  EXPECT_EQ(store_->writeLog().back(), "set store_memberships_device");

  signInTo("org-a");
  EXPECT_TRUE(load().empty());
  save({{.storeId = "lowes", .member = true, .discountPercent = 5}});
  EXPECT_EQ(store_->writeLog().back(), "set store_memberships_org-a");
  EXPECT_EQ(load().at(0).storeId, "lowes");

  // Back on the device key the first list must still be there, which shows that saving for org-a
  // did not overwrite it.
  AuthService::instance().setOrganizationContext(std::nullopt);
  ASSERT_EQ(load().size(), 1u);
  EXPECT_EQ(load()[0].storeId, "costco");
}

// The loop covers text that is not JSON, JSON that is not a list, and a list holding no objects.
TEST_F(StoreMembershipServiceTest, UnreadableStoredValuesAreNoMemberships) {
  const char* stored[] = {R"({"store_id":"lowes","member":true})", "not json", "", "[1, \"x\"]",
                          "42"};
  for (const char* value : stored) {
    SCOPED_TRACE(value);
    base::runUntil(store_->setString("store_memberships_device", value));
    EXPECT_TRUE(load().empty());
  }
  // One bad element does not void the list: 7 is skipped and the object after it is kept.
  base::runUntil(store_->setString("store_memberships_device",
                                   R"([7, {"store_id":"sams","member":true}])"));
  ASSERT_EQ(load().size(), 1u);
  EXPECT_TRUE(load()[0].member);
  base::runUntil(store_->setInt("store_memberships_device", 3));  // not even text
  EXPECT_TRUE(load().empty());
}

// Replaces the store that SetUp installed. The exception must come out of runUntil with the
// store's own type, whereas load turns failures into an empty list.
TEST_F(StoreMembershipServiceTest, AFailedWriteReachesTheCaller) {
  prefs::Preferences::setInstanceForTesting(std::make_shared<prefs::FailingPreferences>());
  EXPECT_THROW(save({{.storeId = "costco", .member = true}}), prefs::PreferenceIoError);
}

}  // namespace
}  // namespace app
