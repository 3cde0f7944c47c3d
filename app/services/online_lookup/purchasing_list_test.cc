// Purchasing-list lines and store links: the cart link, product links, the numbers and coupons
// read back from stored lines, and the tracking parameters of outgoing links.
#include "app/services/online_lookup/purchasing_list.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/services/online_lookup/store_links.h"

namespace app {
namespace {

PurchaseLine storeLine(std::optional<std::string> asin, double quantity,
                       std::optional<std::string> link = std::nullopt) {
  PurchaseLine line;
  line.description = "Item";
  line.quantity = quantity;
  line.asin = std::move(asin);
  line.affiliateUrl = std::move(link);
  return line;
}

TEST(PurchasingListTest, CartLinkTakesEveryNumberedLineWithWholeQuantitiesOfAtLeastOne) {
  const auto link = PurchasingList::amazonCartUrl({storeLine("B000000001", 2.4),
                                                   storeLine(std::nullopt, 7),
                                                   storeLine("B000000002", 0),
                                                   storeLine("B000000003", 3.5)});
  ASSERT_TRUE(link);
  EXPECT_EQ(*link,
            "https://www.amazon.com/gp/aws/cart/add.html?AssociateTag=baltrune&ASIN.1=B000000001&"
            "Quantity.1=2&ASIN.2=B000000002&Quantity.2=1&ASIN.3=B000000003&Quantity.3=4");
  EXPECT_FALSE(PurchasingList::amazonCartUrl({storeLine(std::nullopt, 1, "https://x.test/p")}));
}

TEST(PurchasingListTest, ProductLinksLeaveOutNumberedLinesEmptyLinksAndSearchPages) {
  const auto links = PurchasingList::productLinks(
      {storeLine(std::nullopt, 1, "https://shop.test/item/1"),
       storeLine("B000000001", 1, "https://www.amazon.com/dp/B000000001"),
       storeLine(std::nullopt, 1, ""), storeLine(std::nullopt, 1, "https://www.amazon.com/s?k=bolt"),
       storeLine(std::nullopt, 1, "https://www.lowes.com/pl/bolts"),
       storeLine(std::nullopt, 1, "https://shop.test/item/1")});
  EXPECT_EQ(links, (std::vector<std::string>{"https://shop.test/item/1", "https://shop.test/item/1"}));
}

TEST(PurchasingListTest, StoreNumbersAndCouponsAreReadBack) {
  struct Case {
    std::optional<std::string> url;
    std::optional<std::string> asin;
  } cases[] = {
      {"https://www.amazon.com/Widget/dp/b00abc1234/ref=x", "B00ABC1234"},
      {"https://www.amazon.com/gp/product/B00ABC1234", "B00ABC1234"},
      {"https://shop.test/item?ASIN=B00ABC1234", "B00ABC1234"},
      {"https://shop.test/item?id=1&asin=B00ABC1234", "B00ABC1234"},
      {"https://www.amazon.com/dp/B00ABC", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PurchasingList::asinIn(c.url), c.asin) << c.url.value_or("none");

  PurchaseLine line;
  line.description = "Hex bolt";
  line.couponCode = "  SAVE10 ";
  EXPECT_EQ(line.lineDescription(), "Hex bolt · Coupon SAVE10");
  EXPECT_EQ(PurchasingList::couponIn(line.lineDescription()), "SAVE10");
  line.couponCode = "   ";
  EXPECT_EQ(line.lineDescription(), "Hex bolt");
  EXPECT_EQ(PurchasingList::couponIn("Hex bolt · coupon SAVE10"), std::nullopt);
  EXPECT_EQ(PurchasingList::couponIn("Coupon X"), std::nullopt);
}

TEST(StoreLinksTest, TrackingParametersAreSetInPlaceOrAppended) {
  const auto& parts = IndustrialPartsService::instance();
  EXPECT_EQ(parts.appendAffiliateParams(""), "");
  EXPECT_EQ(parts.appendAffiliateParams(std::nullopt), "");
  EXPECT_EQ(parts.appendAffiliateParams("https://www.google.com/search?q=bolt"),
            "https://www.google.com/search?q=bolt");
  EXPECT_EQ(parts.appendAffiliateParams("https://shop.test/p/1?utm_source=x&size=M%2FL#top"),
            "https://shop.test/p/1?utm_source=baltrune_app&size=M%2FL&utm_medium=affiliate&"
            "utm_campaign=baltrune&ref=baltrune#top");
  EXPECT_EQ(parts.appendAffiliateParams("https://shop.test/p?a=1&a=2"),
            "https://shop.test/p?a=2&utm_source=baltrune_app&utm_medium=affiliate&"
            "utm_campaign=baltrune&ref=baltrune");
  EXPECT_THROW(parts.appendAffiliateParams("not a link"), std::invalid_argument);
}

TEST(StoreLinksTest, SearchPagesOfTheKnownStores) {
  struct Case {
    const char* url;
    bool search;
  } cases[] = {
      {"https://www.google.com/search?q=x", true}, {"https://www.amazon.com/s?k=x", true},
      {"https://www.amazon.com/s/ref=x", true},    {"https://www.amazon.com/shoes", false},
      {"https://www.walmart.com/search?q=x", true}, {"https://www.homedepot.com/s/x", true},
      {"https://www.lowes.com/pl/x", true},        {"https://www.lowes.com/pd/x", false},
      {" https://WWW.AMAZON.COM/S?k=x ", true},     {"not a link", false},
  };
  for (const auto& c : cases) EXPECT_EQ(StoreProductLinks::isSearchPage(c.url), c.search) << c.url;
}

}  // namespace
}  // namespace app
