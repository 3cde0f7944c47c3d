// Purchasing-list lines and store links: vendor ranking, choices and labels, the cart link,
// product links, the numbers and coupons read back from stored lines, and the tracking
// parameters of outgoing links.
#include "app/services/online_lookup/purchasing_list.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/services/online_lookup/store_links.h"

namespace app {
namespace {

// The unit price stays at its default, because the link tests look at the number, the quantity and
// the link alone.
PurchaseLine storeLine(std::optional<std::string> asin, double quantity,
                       std::optional<std::string> link = std::nullopt) {
  PurchaseLine line;
  line.description = "Item";
  line.quantity = quantity;
  line.asin = std::move(asin);
  line.affiliateUrl = std::move(link);
  return line;
}

// A price of none and a price of 0 are separate inputs, and the tests below pass both to show that
// neither counts as a price. A vendor built without a lead time carries none rather than 0 days.
VendorPrice vendor(std::int64_t id, std::string name, std::optional<double> price,
                   std::optional<std::int64_t> lead = std::nullopt) {
  return {.supplierId = id, .supplierName = std::move(name), .unitPrice = price,
          .leadTimeDays = lead};
}

// Keeps the order of the input, so comparing the result with a list of ids checks the ranking and
// the filtering together.
std::vector<std::int64_t> idsOf(const std::vector<VendorPrice>& prices) {
  std::vector<std::int64_t> ids;
  for (const auto& p : prices) ids.push_back(p.supplierId);
  return ids;
}

// With a 10 percent membership, 21 compares as 18.90 and so comes before 19. In the first row ids
// 3 and 4 drop out, one priced 0 and the other not priced, and the tie at 20 goes to the vendor
// with a lead time of 3 days, because a missing one counts as 9999.
TEST(PurchasingListTest, VendorsRankByComparablePriceThenLeadTime) {
  const std::vector<ShopMembership> sams = {{.storeId = "sams", .member = true,
                                             .discountPercent = 10}};
  // The same vendor and price as in the second row, but confirmed: it then compares as 21 instead
  // of 18.90 and falls behind the vendor at 19.
  auto confirmed = vendor(5, "Sam's Club", 21);
  confirmed.confirmedPrice = true;
  const struct {
    const char* what;
    std::vector<VendorPrice> prices;
    std::vector<ShopMembership> memberships;
    std::vector<std::int64_t> order;
  } cases[] = {
      {"equal prices: a lead time before none",
       {vendor(1, "A", 20), vendor(2, "B", 20, 3), vendor(3, "C", 0), vendor(4, "D", {})},
       {}, {2, 1}},
      {"a member price of 18.90 before 19.00",
       {vendor(1, "Other", 19), vendor(5, "Sam's Club", 21)}, sams, {5, 1}},
      {"a confirmed price is not discounted", {vendor(1, "Other", 19), confirmed}, sams, {1, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(idsOf(PurchasingList::ranked(c.prices, c.memberships)), c.order);
  }
  // Vendor 2 is the chosen one, so only vendor 1 is left; vendors 3 and 4 have no usable price and
  // are not offered as alternatives either.
  EXPECT_EQ(idsOf(PurchasingList::alternatives(cases[0].prices, {}, 2)), std::vector<std::int64_t>{1});
  EXPECT_EQ(PurchasingList::bestPrice({vendor(3, "C", 0)}, {}), std::nullopt);
}

// The three steps of the choice are tried with prices of 25, 20 and 15, so a rule that looked at
// price alone would pick the wrong vendor in the first two rows.
TEST(PurchasingListTest, TheDefaultChoiceIsTheSavedThenTheBestApprovedVendor) {
  auto saved = vendor(1, "Saved", 25);
  saved.preferred = true;
  auto approved = vendor(2, "Approved", 20);
  approved.approvedForPart = true;
  auto cheaper = vendor(3, "Cheaper", 15);
  // Being saved is not enough: without a price this vendor gives way to the one at 15, and when it
  // stands alone there is no choice at all.
  auto savedUnpriced = vendor(4, "Saved, no price", {});
  savedUnpriced.preferred = true;
  const struct {
    const char* what;
    std::vector<VendorPrice> prices;
    std::optional<std::int64_t> choice;
  } cases[] = {
      {"saved wins over cheaper", {cheaper, approved, saved}, 1},
      {"approved wins over cheaper", {cheaper, approved}, 2},
      {"a saved vendor without a price does not count", {savedUnpriced, cheaper}, 3},
      {"nothing priced", {savedUnpriced}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto choice = PurchasingList::defaultChoice(c.prices, {});
    // Compares ids instead of whole records, and turns a missing choice into none so that the last
    // row goes through the same check.
    EXPECT_EQ(choice ? std::optional(choice->supplierId) : std::nullopt, c.choice);
  }
}

// The parts of a label come in a fixed order, so the expected texts below pin the order as well as
// the wording.
TEST(PurchasingListTest, ChoiceLabelsAndShippingHints) {
  auto plain = vendor(1, "Harbor", 18.5, 1);
  plain.approved = true;
  // The spaces at both ends must be gone in the label, where the hint stands between two
  // separators.
  plain.shippingHint = " Freight included ";
  plain.approvedForPart = true;
  EXPECT_EQ(PurchasingList::vendorLabel(plain, {}),
            "Harbor · $18.50 · 1 days · Approved · Freight included · Approved for this part");
  // The store id "costco" has to match the longer vendor name "Costco Business". The member price
  // is 40 less 12.5 percent, which is 35.00, and it is shown beside the list price, not in its
  // place.
  auto member = vendor(2, "Costco Business", 40);
  member.preferred = true;
  EXPECT_EQ(PurchasingList::vendorLabel(
                member, {{.storeId = "costco", .member = true, .discountPercent = 12.5,
                          .freeShipping = true}}),
            "Costco Business · $40.00 · Member $35.00 · Member free shipping · "
            "Saved for this part");
  // A price of 0 is left out of the label, which leaves the bare name.
  EXPECT_EQ(vendor(3, "Free", 0).choiceLabel(), "Free");

  // The note is 17 + 83 = 100 characters long, over the limit of 80, so the hint keeps the first
  // 77 and adds three dots. The other rows show that runs of tabs and line breaks become one
  // space, that capitals do not matter and that a note on payment terms gives no hint.
  const std::string longNote = "Ships by freight " + std::string(83, 'x');
  const struct {
    std::optional<std::string> notes, hint;
  } hints[] = {
      {"  Free\t shipping\n over $50 ", "Free shipping over $50"},
      {"MEMBERSHIP pricing", "MEMBERSHIP pricing"},
      {"Net 30 terms", std::nullopt},
      {"   ", std::nullopt},
      {std::nullopt, std::nullopt},
      {longNote, longNote.substr(0, 77) + "..."},
  };
  for (const auto& h : hints) EXPECT_EQ(PurchasingList::shippingHint(h.notes), h.hint);
}

// A blank description falls back on the vendor's name. Without a typed price the line takes the
// member price, 21 less 10 percent = 18.90; a typed price of 18.5 is used as it stands, with no
// discount on top.
TEST(PurchasingListTest, ALineFromAVendorPrice) {
  const std::vector<ShopMembership> sams = {{.storeId = "sams", .member = true,
                                             .discountPercent = 10}};
  const auto price = vendor(7, "Sam's Club", 21);
  auto line = PurchasingList::fromVendor(price, "  ", std::nullopt, sams, 42, "P-1");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->description, "Sam's Club");
  EXPECT_EQ(line->unitPrice, Money::fromDouble(18.9));
  EXPECT_EQ(line->supplierId, 7);
  EXPECT_EQ(line->partId, 42);
  EXPECT_EQ(line->partNumber, "P-1");
  line = PurchasingList::fromVendor(price, " Pump seal ", 18.5, sams, std::nullopt, std::nullopt);
  EXPECT_EQ(line->description, "Pump seal");
  EXPECT_EQ(line->unitPrice, Money::fromDouble(18.5));
  // The typed price of 5 does not rescue a vendor priced at 0: no line comes back.
  EXPECT_FALSE(PurchasingList::fromVendor(vendor(7, "X", 0), "d", 5, {}, {}, {}));
}

// The discounts build on each other: 20 percent off 50 gives 40, and the 10 percent membership
// then takes 40 down to 36, not 50 down to 45. The listing's own price stays 50 throughout, so the
// saving can still be shown.
TEST(PurchasingListTest, ListingsTakeCouponsThenMembershipsAndBecomeLines) {
  const InvestigatedPart listing{.source = "Sam's Club",
                                 .title = " Pipe wrench ",
                                 .url = "https://www.samsclub.com/ip/1",
                                 .affiliateUrl = "https://www.amazon.com/dp/b00abc1234?tag=x",
                                 .isListing = true,
                                 .price = 50};
  const std::vector<ShopMembership> sams = {{.storeId = "sams", .member = true,
                                             .discountPercent = 10}};
  const auto coupon = PurchasingList::applyCoupon(
      listing, CouponOffer{.code = "TAKE20", .url = "https://c.example/t", .percentOff = 20});
  EXPECT_EQ(coupon.priceAfterCoupon, 40);
  EXPECT_EQ(coupon.couponCode, "TAKE20");
  const auto both = PurchasingList::applyMembership(coupon, sams);
  EXPECT_NEAR(*both.priceAfterCoupon, 36, 1e-9);
  EXPECT_EQ(both.price, 50);
  // With no coupon price to start from, the membership lowers the listing's own price, 50 to 45.
  EXPECT_NEAR(*PurchasingList::applyMembership(listing, sams).priceAfterCoupon, 45, 1e-9);
  EXPECT_EQ(PurchasingList::applyMembership(listing, {}), listing);

  // An offer with a link but no code or percentage only fills a gap: a coupon link the listing
  // already has is kept, and a listing without one takes the offer's.
  auto linked = listing;
  linked.couponUrl = "https://c.example/own";
  EXPECT_EQ(PurchasingList::applyCoupon(linked, CouponOffer{.url = "https://c.example/site"}),
            linked);
  EXPECT_EQ(PurchasingList::applyCoupon(listing, CouponOffer{.url = "https://c.example/site"})
                .couponUrl,
            "https://c.example/site");
  EXPECT_EQ(PurchasingList::applyCoupon(listing, std::nullopt), listing);

  // The line is priced at 36, after both discounts. Its store number comes from the affiliate
  // link, since the listing's own link has none, and is put in capitals. The title keeps its outer
  // spaces here, unlike a description passed to fromVendor.
  const auto line = PurchasingList::fromWebListing(both, "P-1", 9);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->description, " Pipe wrench ");
  EXPECT_EQ(line->unitPrice, Money::fromDouble(36));
  EXPECT_EQ(line->asin, "B00ABC1234");
  EXPECT_EQ(line->couponCode, "TAKE20");
  EXPECT_EQ(line->partId, 9);
  // A member price given by the caller goes before the 36 worked out from the listing.
  EXPECT_EQ(PurchasingList::fromWebListing(both, {}, {}, 30.0)->unitPrice, Money::fromDouble(30));

  // The affiliate link is cleared first, because its product page would otherwise still give the
  // line a link.
  auto search = listing;
  search.affiliateUrl.reset();
  search.url = "https://www.amazon.com/s?k=wrench";
  EXPECT_FALSE(PurchasingList::fromWebListing(search, {}));
  auto web = listing;
  web.isListing = false;
  EXPECT_FALSE(PurchasingList::fromWebListing(web, {}));
}

// 2.4 rounds to 2, 3.5 to 4, and 0 is raised to 1. The line without a number takes no index, so
// the numbering in the link runs 1, 2, 3 without a gap. The host and tag are the defaults of
// StoreCartSettings, so a test that changes them must put them back.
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

// The same link given twice comes back twice and in the order of the lines: nothing is merged.
TEST(PurchasingListTest, ProductLinksLeaveOutNumberedLinesEmptyLinksAndSearchPages) {
  const auto links = PurchasingList::productLinks(
      {storeLine(std::nullopt, 1, "https://shop.test/item/1"),
       storeLine("B000000001", 1, "https://www.amazon.com/dp/B000000001"),
       storeLine(std::nullopt, 1, ""), storeLine(std::nullopt, 1, "https://www.amazon.com/s?k=bolt"),
       storeLine(std::nullopt, 1, "https://www.lowes.com/pl/bolts"),
       storeLine(std::nullopt, 1, "https://shop.test/item/1")});
  EXPECT_EQ(links, (std::vector<std::string>{"https://shop.test/item/1", "https://shop.test/item/1"}));
}

// The number is found after /dp/ and /gp/product/ and in an asin parameter, whatever the case of
// its name or its place in the query. B00ABC has six characters instead of ten and is not taken.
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
  // Writing and reading back must agree, because the code is kept inside the stored description. A
  // blank code writes nothing, and reading needs both the separator and the capital C, so a
  // description that merely begins with "Coupon" yields no code.
  EXPECT_EQ(PurchasingList::couponIn(line.lineDescription()), "SAVE10");
  line.couponCode = "   ";
  EXPECT_EQ(line.lineDescription(), "Hex bolt");
  EXPECT_EQ(PurchasingList::couponIn("Hex bolt · coupon SAVE10"), std::nullopt);
  EXPECT_EQ(PurchasingList::couponIn("Coupon X"), std::nullopt);
}

// utm_source keeps its place with a new value while the missing parameters go to the end, before
// the fragment. %2F comes back unchanged after being decoded and encoded again. For a=1&a=2 one a
// is left, with the later value.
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

// The pairs that matter most are /s against /shoes and /pl against /pd, where a looser match would
// treat product or category pages as searches. Capitals and outer spaces make no difference, and
// text that is no link counts as no search page.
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
