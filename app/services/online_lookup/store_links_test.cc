// Which store links are product pages, dead or approved, how many units a listing sells, which
// maker-shop products match, which domain is the brand's, and what survives a page check.
#include "app/services/online_lookup/store_links.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace app {
namespace {

using Opt = std::optional<std::string>;
using base::Json;

// The status is judged before the text: the same unparsable string is dead with 404 and alive with
// no status. A 500 leaves a link alive, because only 400, 404 and 410 count. The host rows pin the
// label boundary: eu.redirectingat.com is under the dead domain, while notredirectingat.com merely
// ends in the same letters. A 200 does not rescue a dead host or a not-found path, and "/Blocked/"
// shows that case is ignored.
TEST(StoreProductLinksTest, DeadLinksByStatusHostAndPath) {
  const struct {
    const char* url;
    std::optional<int> status;
    bool dead;
  } cases[] = {
      {"not a link at all", 404, true},
      {"https://www.lowes.com/pd/1", 410, true},
      {"https://www.lowes.com/pd/1", 400, true},
      {"https://www.lowes.com/pd/1", 500, false},
      {"https://www.lowes.com/pd/1", std::nullopt, false},
      {"https://go.redirectingat.com/?id=1", 200, true},
      {"https://eu.redirectingat.com/x", std::nullopt, true},
      {"https://notredirectingat.com/x", std::nullopt, false},
      {"https://shop.example/item/not-found", 200, true},
      {"https://shop.example/Blocked/1", 200, true},
      {"not a link at all", std::nullopt, false},
  };
  for (const auto& c : cases) {
    // All rows share one EXPECT line, so the trace is what tells which link failed.
    SCOPED_TRACE(c.url);
    EXPECT_EQ(StoreProductLinks::isDead(c.url, c.status), c.dead);
  }
}

// The name alone is enough, as the rows with an empty link show, and a neutral name such as
// "Store" leaves the decision to the host. "LOWES" with an amazon.com link stays lowes, so a
// conflicting host does not override the name. An unknown store with unparsable text gives none
// rather than an exception.
TEST(StoreProductLinksTest, ApprovedStoreByNameThenHost) {
  const struct {
    const char* store;
    const char* url;
    Opt key;
  } cases[] = {
      {"The Home Depot", "", "homeDepot"},
      {"HomeDepot.com", "", "homeDepot"},
      {"Store", "https://www.homedepot.com/p/1", "homeDepot"},
      {"Lowe's Home Improvement", "", "lowes"},
      {"LOWES", "https://www.amazon.com/dp/1", "lowes"},
      {"Store", "https://www.lowes.com/pd/1", "lowes"},
      {"Amazon Marketplace", "", "amazon"},
      {"Store", "https://smile.amazon.com/dp/1", "amazon"},
      // a name matching two stores: the first in order
      {"Amazon vs Home Depot", "", "homeDepot"},
      {"Walmart", "https://www.walmart.com/ip/1", std::nullopt},
      {"Walmart", "::not a link", std::nullopt},
  };
  for (const auto& c : cases) {
    // The std::string in the middle is needed: two C strings cannot be joined with plus.
    SCOPED_TRACE(c.store + std::string(" ") + c.url);
    EXPECT_EQ(StoreProductLinks::approvedStore(c.store, c.url), c.key);
  }
}

// The two flags are not opposites. A category page such as /c/tools is neither a search nor a
// product page, so a caller cannot infer one from the other. "/shoes" guards against reading
// Amazon's "/s" as a bare prefix. The /p/not-found row has a Home Depot product path but is still
// no product page, and blanks around a link do not spoil the match.
TEST(StoreProductLinksTest, ProductAndSearchPagesPerStore) {
  const struct {
    const char* key;
    const char* url;
    bool search, product;
  } cases[] = {
      {"lowes", "https://www.lowes.com/pl/drills/123", true, false},
      {"lowes", "https://www.lowes.com/pd/drill/123", false, true},
      {"lowes", "https://www.lowes.com/search?q=drill", true, false},
      {"lowes", "https://www.lowes.com/c/tools", false, false},
      {"amazon", "https://www.amazon.com/s?k=drill", true, false},
      {"amazon", "https://www.amazon.com/s/ref=x", true, false},
      {"amazon", "https://www.amazon.com/shoes", false, false},
      {"amazon", "https://www.amazon.com/Drill/dp/B001", false, true},
      {"amazon", "https://www.amazon.com/gp/product/B001", false, true},
      {"homeDepot", "https://www.homedepot.com/s/drill", true, false},
      {"homeDepot", "https://www.homedepot.com/p/Drill/123", false, true},
      {"homeDepot", "  https://www.homedepot.com/p/Drill/123  ", false, true},
      {"homeDepot", "https://www.homedepot.com/p/not-found", false, false},
      {"walmart", "https://www.walmart.com/ip/1", false, false},
      {"amazon", "dp/B001", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(StoreProductLinks::isSearchPage(std::string(c.url)), c.search);
    EXPECT_EQ(StoreProductLinks::isStoreProductPage(c.key, c.url), c.product);
  }
}

// The result keeps an empty query and fragment, so it ends in "?#" and must be compared with that
// ending included. A port stays, being part of the authority.
TEST(StoreProductLinksTest, CleanProductUrlDropsQueryAndFragment) {
  EXPECT_EQ(StoreProductLinks::cleanProductUrl("https://www.lowes.com/pd/1?cm=x&y=2#reviews"),
            "https://www.lowes.com/pd/1?#");
  EXPECT_EQ(StoreProductLinks::cleanProductUrl("https://a.example:8443/p/1"),
            "https://a.example:8443/p/1?#");
  EXPECT_THROW(StoreProductLinks::cleanProductUrl("not a link"), std::invalid_argument);
}

// The count and the quantity flag are separate answers. "Pack of 1 (also sold as case of 12)" has
// no count, because the first phrase gives 1 and the later 12 is not consulted, yet it is a
// quantity title. "Tool bundle" is one without any number, while "Box of 0" is neither.
// "12-packing" and "casement" check that a pack word has to end where the word ends.
TEST(StoreProductLinksTest, PackCountsTakeTheFirstMatch) {
  const struct {
    Opt title;
    std::optional<int> count;
    bool quantity;
  } cases[] = {
      {"Screws, Case of 12", 12, true},
      {"Pack of 1 (also sold as case of 12)", std::nullopt, true},
      {"Filter 12-pack", 12, true},
      {"Filter 12 - Pack", 12, true},
      {"Filter 12-packing", std::nullopt, false},
      {"Batteries 6pk", 6, true},
      {"Batteries 6 PK", 6, true},
      {"Box of 0", std::nullopt, false},
      {"Carton of 24 cups", 24, true},
      {"Tool bundle", std::nullopt, true},
      {"Phone casement", std::nullopt, false},
      {"Drill", std::nullopt, false},
      {std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    // The title may be absent, and the trace needs some text to print.
    SCOPED_TRACE(c.title.value_or("(none)"));
    EXPECT_EQ(StoreProductLinks::packCount(c.title), c.count);
    EXPECT_EQ(StoreProductLinks::isQuantityTitle(c.title), c.quantity);
  }
}

// The price is passed as text, so the offers below also cover turning "9.50" into a number. With
// the default empty SKU a variant can be found through title words only.
Json variant(int id, const char* title, const char* price, const char* sku = "") {
  return {{"id", id}, {"title", title}, {"price", price}, {"sku", sku}};
}

// Seven list entries yield four offers. The first product shares "widget" and "cleaner" with the
// wanted title, the second matches by SKU alone, and the fifth gives one offer for each of its two
// variants. The others drop out: no match, a blank handle that leaves no product link, variants
// that are not a list, and an entry that is not an object.
TEST(StoreProductLinksTest, MakerOffersMatchBySkuOrTwoWords) {
  const Json shop = {
      {"products",
       Json::array({
           {{"title", "Ridge Widget Cleaner"},
            {"handle", "widget-cleaner"},
            {"body_html", "<p>Citrus&amp;foam</p>"},
            {"variants", Json::array({variant(11, "Default Title", "9.50")})}},
           {{"title", "Something else"},
            {"handle", "other"},
            {"variants", Json::array({variant(21, "Small", "4.00", "WC-100")})}},
           {{"title", "Unrelated"},
            {"handle", "unrelated"},
            {"variants", Json::array({variant(31, "Default Title", "1.00")})}},
           {{"title", "Widget cleaner case of 6"},
            {"handle", "  "},
            {"variants", Json::array({variant(41, "Default Title", "1.00")})}},
           {{"title", "Widget Cleaner Case"},
            {"handle", "widget-case"},
            {"body_html", "x"},
            {"variants", Json::array({variant(51, "6 pk", "50"), variant(52, "", "n/a")})}},
           {{"title", "Widget cleaner no variants"}, {"handle", "nv"}, {"variants", "none"}},
           "not an object",
       })}};
  // The model equals the SKU of variant 21 only, which brings in "Something else" although its
  // title shares no word with the wanted one.
  const auto offers = StoreProductLinks::makerOffers("Ridge", shop, "ridge.example", "WC-100",
                                                     "Ridge Widget Cleaner 16 oz");
  // An assertion rather than an expectation, since the indexing below would run past the end of a
  // shorter list.
  ASSERT_EQ(offers.size(), 4u);
  EXPECT_EQ(offers[0].store, "Ridge");
  EXPECT_EQ(offers[0].url, "https://ridge.example/products/widget-cleaner?variant=11");
  // "Default Title" is not appended to the product's title, whereas a real variant name such as
  // "Small" follows it after a dot.
  EXPECT_EQ(offers[0].title, "Ridge Widget Cleaner");
  EXPECT_EQ(offers[0].price, 9.5);
  EXPECT_EQ(offers[0].kind, "maker");
  EXPECT_EQ(offers[1].url, "https://ridge.example/products/other?variant=21");  // by SKU
  EXPECT_EQ(offers[1].title, "Something else · Small");
  // The pack phrase stands in the variant name "6 pk" and not in the product title, so both the
  // kind and the count depend on the variant.
  EXPECT_EQ(offers[2].kind, "quantity");
  EXPECT_EQ(offers[2].title, "Widget Cleaner Case · 6 pk");
  EXPECT_EQ(offers[2].packCount, 6);
  // A price that is no number, here "n/a", leaves the price empty but keeps the offer.
  EXPECT_EQ(offers[3].price, std::nullopt);
  EXPECT_EQ(offers[3].title, "Widget Cleaner Case");
  EXPECT_EQ(offers[3].packCount, std::nullopt);
}

TEST(StoreProductLinksTest, MakerOffersStopAtEightAndSkipWrongShapes) {
  Json variants = Json::array();
  // Twelve variants of one matching product, so only the limit of eight can shorten the result.
  for (int i = 1; i <= 12; ++i) variants.push_back(variant(i, "Size", "1.00"));
  const Json shop = {{"products", Json::array({{{"title", "Widget Cleaner"},
                                                {"handle", "wc"},
                                                {"variants", variants}}})}};
  EXPECT_EQ(StoreProductLinks::makerOffers("Ridge", shop, "ridge.example", std::nullopt,
                                           "Widget Cleaner")
                .size(),
            8u);
  // No brand: the shop domain names the offers.
  EXPECT_EQ(StoreProductLinks::makerOffers(std::nullopt, shop, "ridge.example", std::nullopt,
                                           "Widget Cleaner")
                .front()
                .store,
            "ridge.example");
  // The first two rows have a model and title that could match, so the wrong JSON shape is what
  // empties them, without an exception. The last two reuse the valid shop, where matching fails:
  // "Widget Polish" shares only "widget" with "Widget Cleaner", one word short of two.
  const struct {
    const char* what;
    Json shop;
    Opt model, title;
  } empty[] = {
      {"not an object", Json::array(), "WC-100", "Widget Cleaner"},
      {"products not a list", {{"products", "x"}}, "WC-100", "Widget Cleaner"},
      {"only brand and generic words, no model", shop, std::nullopt, "Ridge the new 16 oz jar"},
      {"one shared word", shop, std::nullopt, "Widget Polish"},
  };
  for (const auto& c : empty) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(
        StoreProductLinks::makerOffers("Ridge", c.shop, "ridge.example", c.model, c.title).empty());
  }
}

// A suggestion needs 10 points. The first label and .com alone make 9, so "Ridge Tools Inc" at
// ridge.com is refused, while "Ridge-Co" equals "RidgeCo" once punctuation is ignored and reaches
// 14 with its label. A two-letter brand gets none even on an exact match. List order matters only
// for ties: ridge.com beats the earlier ridgeshop.net, but ridge.net stays ahead of ridge.org. The
// domain comes back with its capitals.
TEST(StoreProductLinksTest, CompanyDomainNeedsAScoreOfTen) {
  const struct {
    const char* what;
    const char* brand;
    std::vector<CompanySuggestion> suggestions;
    Opt domain;
  } cases[] = {
      {"two letters", "HP", {{"HP", "hp.com"}}, std::nullopt},
      {"first label and .com only: 9", "Ridge", {{"Ridge Tools Inc", "ridge.com"}}, std::nullopt},
      {"name key and first label: 14", "Ridge-Co", {{"RidgeCo", "ridgeco.net"}}, "ridgeco.net"},
      {"exact name: 10 and more", "Acme Tools", {{" ACME tools ", "Acme-Tools.IO"}},
       "Acme-Tools.IO"},
      {"a higher score wins", "Ridge",
       {{"Ridge", "ridgeshop.net"}, {"Ridge", "ridge.com"}}, "ridge.com"},
      {"equal scores keep the first", "Ridge",
       {{"Ridge", "ridge.net"}, {"Ridge", "ridge.org"}}, "ridge.net"},
      {"empty or spaced domains skipped", "Ridge",
       {{"Ridge", " "}, {"Ridge", "ridge .com"}}, std::nullopt},
      {"no suggestions", "Ridge", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(StoreProductLinks::pickCompanyDomain(c.brand, c.suggestions), c.domain);
  }
}

TEST(StoreProductLinksTest, ConfirmAfterThePageCheck) {
  // The kind and currency keep their defaults, "store" and "USD". The variants below are copies,
  // so they carry the same price and coupon.
  const ProductOffer lowes{.store = "Lowes.com",
                           .url = "https://www.lowes.com/pd/1?tag=x",
                           .price = 12,
                           .title = "Widget",
                           .couponCode = "SAVE"};
  ProductOffer walmartPack = lowes;
  walmartPack.store = "Walmart";
  walmartPack.url = "https://www.walmart.com/ip/9";
  walmartPack.title = "Widget 6-pack";
  // The pack phrase lets this offer survive on a page that is no product page, where the plain one
  // is dropped.
  ProductOffer lowesCase = lowes;
  lowesCase.title = "Widget case of 4";
  ProductOffer searchOffer = lowes;
  searchOffer.url = "https://www.lowes.com/search?q=widget";
  // An empty expected store means that the offer is dropped. With no address and no status, an
  // approved store is kept with its own link, tag included; a fetched page replaces the link with
  // its cleaned address.
  const struct {
    const char* what;
    ProductOffer offer;
    Opt fetched;
    std::optional<int> status;
    Opt store, url, kind;
    std::optional<int> pack;
  } cases[] = {
      {"product page, cleaned", lowes, "https://www.lowes.com/pd/1?tag=x", 200, "Lowe's",
       "https://www.lowes.com/pd/1?#", "store", std::nullopt},
      {"404 dropped", lowes, "https://www.lowes.com/pd/1", 404, std::nullopt, std::nullopt,
       std::nullopt, std::nullopt},
      {"410 without an address dropped", lowes, std::nullopt, 410, std::nullopt, std::nullopt,
       std::nullopt, std::nullopt},
      {"timed out: approved kept unchanged", lowes, std::nullopt, std::nullopt, "Lowe's",
       "https://www.lowes.com/pd/1?tag=x", "store", std::nullopt},
      {"timed out: another store dropped", walmartPack, std::nullopt, std::nullopt, std::nullopt,
       std::nullopt, std::nullopt, std::nullopt},
      {"fetched a search page", lowes, "https://www.lowes.com/pl/widgets", 200, std::nullopt,
       std::nullopt, std::nullopt, std::nullopt},
      {"the offer itself a search page", searchOffer, std::nullopt, std::nullopt, std::nullopt,
       std::nullopt, std::nullopt, std::nullopt},
      {"not the product page, no pack", lowes, "https://www.lowes.com/c/widgets", 200,
       std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"not the product page, a pack: quantity under its own name", lowesCase,
       "https://www.lowes.com/c/widgets?x=1", 200, "Lowes.com", "https://www.lowes.com/c/widgets?#",
       "quantity", 4},
      {"approved case on its product page", lowesCase, "https://www.lowes.com/pd/1", 200,
       "Lowe's", "https://www.lowes.com/pd/1?#", "quantity", 4},
      {"another store's pack page", walmartPack, "https://www.walmart.com/ip/9?a=b", 200,
       "Walmart", "https://www.walmart.com/ip/9?#", "quantity", 6},
      {"another store's pack page, dead", walmartPack, "https://www.walmart.com/not-found", 200,
       std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = StoreProductLinks::confirm(c.offer, c.fetched, c.status);
    // Stops at a mismatch, so that an empty result is not dereferenced below.
    ASSERT_EQ(got.has_value(), c.store.has_value());
    if (!got) continue;
    EXPECT_EQ(got->store, c.store);
    EXPECT_EQ(got->url, c.url);
    EXPECT_EQ(got->kind, c.kind);
    EXPECT_EQ(got->packCount, c.pack);
    // The price and coupon come from the offer, as confirm receives only an address and a status.
    EXPECT_EQ(got->price, c.offer.price);
    EXPECT_EQ(got->couponCode, c.offer.couponCode);
    EXPECT_EQ(got->currency, "USD");
  }
}

}  // namespace
}  // namespace app
