// The barcode lookup: what a hit makes of its offers and names, which codes are tried, which links
// may be kept, and the three databases asked in turn on a local server, through their failures.
#include "app/services/online_lookup/product_lookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <tuple>

#include "base/json.h"

#include "app/services/online_lookup/store_links.h"
#include "app/services/online_lookup/testing/fake_product_databases.h"
#include "base/run_loop.h"

namespace app {
namespace {

using Opt = std::optional<std::string>;
using Db = testing::FakeProductDatabases::Database;

// Only the store, link and price are set. Passing nullopt makes an unpriced offer, while a price
// of 0 makes a free one, and the cases below treat the two differently.
ProductOffer priced(std::optional<double> price, std::string store = "Store") {
  return {.store = std::move(store), .url = "https://shop.example/p/1", .price = price};
}

// Each row names just the fields it is about, and the rest stay empty. The middle is the element
// at position size / 2 after sorting: 30, 10, 20 sort to 10, 20, 30 and 3 / 2 = 1 gives 20, while
// 10, 20 has 2 / 2 = 1 and gives 20 too.
TEST(ProductBarcodeHitTest, DerivedValues) {
  const struct {
    const char* what;
    ProductBarcodeHit hit;
    // A title counts as a placeholder when it is "Barcode" and at least six digits, whatever its
    // case or outer blanks. A missing title is not a placeholder, and one real name, such as the
    // brand "Ridge", is enough to turn the answer to false.
    bool placeholder;
    Opt bestBrand;
    // The two can differ. With no offer above 0 there is no suggested offer, but a price may still
    // be found: an unpriced offer falls back to the recorded 7.5, whereas two free offers give 0,
    // which wins over the recorded price.
    std::optional<double> suggestedOfferPrice, suggestedPrice;
  } cases[] = {
      {"a bare barcode title", {.title = " Barcode 0123456 "}, true, std::nullopt, std::nullopt,
       std::nullopt},
      {"placeholder names everywhere",
       {.title = "barcode 123456", .description = "Barcode 999999", .brand = "BARCODE 123456"},
       true, "BARCODE 123456", std::nullopt, std::nullopt},
      {"a real brand is product information",
       {.title = "Barcode 0123456", .brand = "Ridge"}, false, "Ridge", std::nullopt,
       std::nullopt},
      {"five digits are no placeholder", {.title = "Barcode 12345"}, false, std::nullopt,
       std::nullopt, std::nullopt},
      {"no title", {.brand = " "}, false, std::nullopt, std::nullopt, std::nullopt},
      {"the manufacturer stands in for a blank brand", {.brand = " ", .manufacturer = " Acme "},
       false, "Acme", std::nullopt, std::nullopt},
      {"10, 20, 30: the middle",
       {.offers = {priced(30), priced(10), priced(20)}}, false, std::nullopt, 20, 20},
      {"10, 20: the upper middle", {.offers = {priced(10), priced(20)}}, false, std::nullopt, 20,
       20},
      {"unpriced offers: the lowest recorded price",
       {.lowestRecordedPrice = 7.5, .offers = {priced(std::nullopt)}}, false, std::nullopt,
       std::nullopt, 7.5},
      {"only free offers: their middle price",
       {.lowestRecordedPrice = 7.5, .offers = {priced(0), priced(0)}}, false, std::nullopt,
       std::nullopt, 0},
      {"no offers, no prices", {}, false, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.hit.isPlaceholder(), c.placeholder);
    EXPECT_EQ(c.hit.bestBrand(), c.bestBrand);
    const auto offer = c.hit.suggestedOffer();
    // The price is itself optional, so a missing offer and an offer without a price both compare
    // as nullopt.
    EXPECT_EQ(offer ? offer->price : std::nullopt, c.suggestedOfferPrice);
    EXPECT_EQ(c.hit.suggestedPrice(), c.suggestedPrice);
  }
}

// The coupon offer costs the most, 25 against 12, and must still lead. The two offers at 12 check
// that ties keep their input order, and the unpriced one is listed first so that it has to move to
// the end.
TEST(ProductBarcodeHitTest, OffersWithADealRankFirstThenTheCheapest) {
  ProductOffer coupon = priced(25, "Coupon");
  coupon.couponCode = "SAVE5";
  const ProductBarcodeHit hit{
      .offers = {priced(std::nullopt, "Unpriced"), priced(12, "Cheap"), coupon,
                 priced(12, "Cheap too")}};
  std::vector<std::string> order;
  for (const auto& o : hit.rankedOffers()) order.push_back(o.store);
  EXPECT_EQ(order, (std::vector<std::string>{"Coupon", "Cheap", "Cheap too", "Unpriced"}));
}

// The order matters because the first code is asked first. Twelve digits gain a leading 0,
// thirteen digits lose one if they have it, and 4006381333931 starts with 4, so it has no second
// form. "AB-12 x" holds just two digits and therefore stays as typed, blanks and dash included.
TEST(ProductBarcodeLookupTest, CodesTried) {
  const struct {
    const char* typed;
    std::vector<std::string> codes;
  } cases[] = {
      {"  ", {}},
      {" 0-12345-67890-5 ", {"012345678905", "0012345678905"}},
      {"0012345678905", {"0012345678905", "012345678905"}},
      {"4006381333931", {"4006381333931"}},
      {"AB-12 x", {"AB-12 x"}},
      {"12345678", {"12345678"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProductBarcodeLookupService::codesToTry(c.typed), c.codes) << c.typed;
}

// The search page test and the link to keep are checked separately because a link can fail for
// other reasons: a blank link, a missing scheme or an upper-case "HTTPS" is no search page and yet
// is not kept. The path rules go by whole segments, so Amazon's "/s?k=" is a search while "/shoes"
// is not, and at Lowe's "/pl/" is a list while "/pd/" is a product.
TEST(StoreProductLinksTest, OnlyProductPagesOnTheWebAreKept) {
  const struct {
    Opt link;
    bool searchPage;
    Opt kept;
  } cases[] = {
      {std::nullopt, false, std::nullopt},
      {"  ", false, std::nullopt},
      {"  https://www.homedepot.com/p/123  ", false, "https://www.homedepot.com/p/123"},
      {"https://www.google.com/search?q=ridge", true, std::nullopt},
      {"https://www.amazon.com/s?k=valve", true, std::nullopt},
      {"https://www.amazon.com/shoes", false, "https://www.amazon.com/shoes"},
      {"https://www.amazon.com/dp/B000123", false, "https://www.amazon.com/dp/B000123"},
      {"https://www.lowes.com/pl/valves", true, std::nullopt},
      {"https://www.lowes.com/pd/valve/1", false, "https://www.lowes.com/pd/valve/1"},
      {"https://www.homedepot.com/s/valve", true, std::nullopt},
      {"https://www.walmart.com/search?q=x", true, std::nullopt},
      {"www.example.com/product/1", false, std::nullopt},
      {"HTTPS://example.com/p", false, std::nullopt},
      {"ftp://example.com/file", false, std::nullopt},
      {"not a link at all", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link.value_or("(none)"));
    EXPECT_EQ(StoreProductLinks::isSearchPage(c.link), c.searchPage);
    EXPECT_EQ(StoreProductLinks::linkToSave(c.link), c.kept);
  }
}

// GoogleTest builds a new fixture for each test, so answers and recorded requests do not carry
// over between tests. Rows looped over inside one test do share them, which is why those loops
// clear the request list themselves.
class ProductLookupServerTest : public ::testing::Test {
 protected:
  // Waits for the future, so the tests can read the result directly. The hint "Ridge" goes with
  // each call but does not replace a brand that a database gives: the oat drink below still comes
  // back as "Oatly".
  std::optional<ProductBarcodeHit> lookup(const std::string& code) {
    return base::runUntil(ProductBarcodeLookupService::instance().lookup(code, "Ridge"));
  }
  // Keeps the requests in the order they were recorded and drops their headers, so that a whole
  // conversation can be compared with one list.
  std::vector<std::pair<Db, std::string>> asked() const {
    std::vector<std::pair<Db, std::string>> out;
    for (const auto& a : fake_.asked) out.emplace_back(a.database, a.code);
    return out;
  }
  // Registering an answer again for the same database and code replaces the earlier one, which the
  // table tests rely on.
  testing::FakeProductDatabases fake_;
};

// Follows one hit through the whole path: the typed code is normalized, the answer read, the
// offers filtered and their pages checked, and the maker looked up by brand. Six offers go in and
// two come out; the search link, the ftp link, the Walmart offer and the entry that is no object
// are dropped.
TEST_F(ProductLookupServerTest, AUpcItemDbAnswerIsReadAndEndsTheSearch) {
  std::string offers = R"([
      {"merchant":"Home Depot","link":"PAGE/p/99?src=upc","price":19.9,
       "list_price":"24.99","availability":"In stock"},
      {"merchant":"Search","link":"https://www.amazon.com/s?k=wrench","price":1},
      {"link":"ftp://old.example/x","price":2},
      {"link":"PAGE/item/7","title":"Wrench, 2-pack","promo_code":"X","coupon":"Y"},
      {"merchant":"Walmart","link":"PAGE/ip/8","price":3},
      "not an offer"])";
  // Swaps each PAGE for the fake server's address. The search restarts from the beginning every
  // time, so the loop ends only because that address does not contain PAGE.
  for (std::size_t at; (at = offers.find("PAGE")) != std::string::npos;)
    offers.replace(at, 4, fake_.pageUrl(""));
  // The values are raw JSON text, so strings bring their own quotes while numbers and arrays go in
  // bare.
  fake_.answer(Db::upcItemDb, "012345678905",
               {.body = testing::FakeProductDatabases::upcItem({
                    {"title", R"("  Ridge   pipe wrench 14 in ")"},
                    {"brand", R"("RIDGE tools")"},
                    {"model", R"("PW-14")"},
                    {"category", R"("Tools > Hand Tools > Wrenches")"},
                    {"lowest_recorded_price", "18.5"},
                    {"highest_recorded_price", "31"},
                    {"images", R"(["https://img.example/1.jpg", "https://img.example/2.jpg"])"},
                    {"offers", offers},
                })});
  const auto hit = lookup(" 0-12345-67890-5 ");
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->source, "UPCitemdb");
  EXPECT_EQ(hit->barcode, "012345678905");
  // Outer blanks are trimmed and inner runs shrink to one space.
  EXPECT_EQ(hit->title, "Ridge pipe wrench 14 in");
  EXPECT_EQ(hit->brand, "Ridge Tools");
  // The answer has no manufacturer, so the brand, already recased from "RIDGE tools", fills both
  // fields.
  EXPECT_EQ(hit->manufacturer, "Ridge Tools");
  EXPECT_EQ(hit->model, "PW-14");
  EXPECT_EQ(hit->imageUrl, "https://img.example/1.jpg");
  EXPECT_EQ(hit->productUrl, std::nullopt);
  EXPECT_EQ(hit->lowestRecordedPrice, 18.5);
  EXPECT_EQ(hit->highestRecordedPrice, 31);
  // Checked: Home Depot's product page (query dropped, tracking values added), the 2-pack's page
  // as a quantity offer under its own name, unpriced last; Walmart is not asked.
  const std::string tags = "utm_source=baltrune_app&utm_medium=affiliate&utm_campaign=baltrune&ref=baltrune";
  ASSERT_EQ(hit->offers.size(), 2u);
  // The whole offer is compared, so a stray value in any other field fails too. The offer has no
  // title and takes the product's, the availability text becomes the deal, and the list price is
  // read as a number although it arrives as the text "24.99".
  EXPECT_EQ(hit->offers[0],
            (ProductOffer{.store = "Home Depot",
                          .url = fake_.pageUrl("/p/99?") + tags + "#",
                          .price = 19.9,
                          .listPrice = 24.99,
                          .title = "Ridge pipe wrench 14 in",
                          .deal = "In stock"}));
  // An offer without a merchant is named "Store".
  EXPECT_EQ(hit->offers[1].store, "Store");
  EXPECT_EQ(hit->offers[1].kind, "quantity");
  EXPECT_EQ(hit->offers[1].packCount, 2);
  // The offer carries both a promo_code, X, and a coupon, Y; the promo_code wins.
  EXPECT_EQ(hit->offers[1].couponCode, "X");
  EXPECT_EQ(hit->offers[1].title, "Wrench, 2-pack");
  // The other code and the Open Facts databases are never asked.
  std::vector<std::pair<Db, std::string>> databases;
  // Page checks are filtered out so that the list shows just the database and company requests.
  // The last entry also proves that the recased brand is sent, not the raw "RIDGE tools".
  for (const auto& a : asked())
    if (a.first != Db::storePage) databases.push_back(a);
  EXPECT_EQ(databases, (std::vector<std::pair<Db, std::string>>{
                           {Db::upcItemDb, "012345678905"}, {Db::companySuggest, "Ridge Tools"}}));
  ASSERT_GE(fake_.asked.size(), 1u);
  EXPECT_EQ(fake_.asked[0].accept, "application/json");
  EXPECT_EQ(fake_.asked[0].userAgent, "Baltrune/1.0");
  // Store pages are asked for HTML under a browser's user agent, unlike the databases, which are
  // asked for JSON under the app's own name.
  for (const auto& a : fake_.asked)
    if (a.database == Db::storePage) {
      EXPECT_EQ(a.userAgent, "Mozilla/5.0");
      EXPECT_EQ(a.accept, "text/html");
    }
}

// Going through the JSON type keeps quotes in a merchant or title properly escaped. A price or
// title that is not given is left out altogether instead of being sent as null or empty text.
std::string offerJson(const std::string& merchant, const std::string& link,
                      std::optional<double> price = std::nullopt, const std::string& title = "") {
  base::Json o = {{"merchant", merchant}, {"link", link}};
  if (price) o["price"] = *price;
  if (!title.empty()) o["title"] = title;
  return o.dump();
}

// A 404 proves a page dead and removes its offer, but a page that never answers proves nothing, so
// its offer stays. The dead offer costs 5 and would have come first; the others follow by price:
// 7, 9, 30. This test really waits for the time limit, so it takes about eight seconds.
TEST_F(ProductLookupServerTest, StorePagesCheckedDeadOnesDroppedSlowOnesKept) {
  const std::string code = "4006381333931";
  fake_.answer(Db::storePage, "/pd/gone", {.status = 404});
  fake_.answer(Db::storePage, "/pd/slow", {.hold = true});
  fake_.answer(Db::storePage, "/c/valves", {.status = 200});
  fake_.answer(Db::upcItemDb, code,
               {.body = testing::FakeProductDatabases::upcItem(
                    {{"title", R"("Valve")"},
                     {"offers", "[" + offerJson("Lowe's", fake_.pageUrl("/pd/gone"), 5) + "," +
                                    offerJson("Lowes", fake_.pageUrl("/pd/slow?x=1"), 30) + "," +
                                    offerJson("Lowes Outlet", fake_.pageUrl("/c/valves"), 7,
                                              "Valve case of 12") + "," +
                                    offerJson("Lowe's", fake_.pageUrl("/pd/ok"), 9) + "]"}})});
  const auto started = std::chrono::steady_clock::now();
  const auto hit = lookup(code);
  // Shows that the held page was waited for until its limit; the bound sits a little under eight
  // seconds to allow for timer slack.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(7900));
  ASSERT_TRUE(hit.has_value());
  std::vector<std::tuple<std::string, std::string, std::string>> got;
  // The query holds the tracking values and is cut off here. Without a "?" find gives npos, and
  // substr then keeps the whole link.
  for (const auto& o : hit->offers) got.emplace_back(o.store, o.url.substr(0, o.url.find('?')), o.kind);
  EXPECT_EQ(got, (std::vector<std::tuple<std::string, std::string, std::string>>{
                     {"Lowes Outlet", fake_.pageUrl("/c/valves"), "quantity"},  // under its own name
                     {"Lowe's", fake_.pageUrl("/pd/ok"), "store"},
                     {"Lowe's", fake_.pageUrl("/pd/slow"), "store"}}));
  // The timed-out page keeps its own query (then the tracking values).
  EXPECT_TRUE(hit->offers[2].url.starts_with(fake_.pageUrl("/pd/slow?x=1&utm_source=")))
      << hit->offers[2].url;
}

TEST_F(ProductLookupServerTest, AtMostSixPagesAreCheckedAtOnce) {
  const std::string code = "4006381333931";
  std::string offers = "[";
  // Prices run downward from 30 to 1, the reverse of the expected order, so the list has to be
  // sorted for the offer at 1 to come first.
  for (int i = 0; i < 30; ++i)
    offers += (i ? "," : "") + offerJson("Amazon", fake_.pageUrl("/dp/" + std::to_string(i)), 30 - i);
  fake_.answer(Db::upcItemDb, code,
               {.body = testing::FakeProductDatabases::upcItem({{"title", R"("Valve")"},
                                                                {"offers", offers + "]"}})});
  const auto hit = lookup(code);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->offers.size(), 30u);
  EXPECT_EQ(hit->offers.front().price, 1);  // cheapest first
  // Six is kMaxPageChecks. The lower bound of 2 matters as well: it fails if the pages are checked
  // strictly one after another.
  EXPECT_LE(fake_.mostPagesAtOnce, 6);
  EXPECT_GE(fake_.mostPagesAtOnce, 2);
}

// The database item lists no offers, so an offer in the result can only come from the maker's
// shop. The path is brand, company suggestion, domain check, the shop's product list, then the
// offer.
TEST_F(ProductLookupServerTest, MakerOffersThroughSuggestionsAndTheShopList) {
  using F = testing::FakeProductDatabases;
  const std::string code = "4006381333931";
  const std::string item = F::upcItem({{"title", R"("Ridge widget cleaner 16 oz")"},
                                       {"brand", R"("Ridge")"},
                                       {"model", R"("WC-100")"}});
  fake_.answer(Db::upcItemDb, code, {.body = item});
  const std::string shop = R"({"products":[{"title":"Widget Cleaner","handle":"wc",
      "variants":[{"id":5,"title":"Default Title","price":"9.50"}]}]})";
  const struct {
    const char* what;
    std::string suggestions;
    std::string shopBody;
    int shopStatus;
    std::size_t offers;
    // Tells two kinds of empty result apart: a domain refused before any request, and a shop that
    // was asked but gave nothing usable.
    bool shopAsked;
  } cases[] = {
      {"a matching company", R"([{"name":"Ridge","domain":"ridge.example"}])", shop, 200, 1, true},
      {"the shop answers 500", R"([{"name":"Ridge","domain":"ridge.example"}])", shop, 500, 0,
       true},
      {"a 5 MB product list", R"([{"name":"Ridge","domain":"ridge.example"}])",
       R"({"products":[{"title":")" + std::string(5 * 1024 * 1024, 'x') + R"("}]})", 200, 0,
       true},
      {"an address literal", R"([{"name":"Ridge","domain":"127.0.0.1"}])", shop, 200, 0, false},
      {"localhost", R"([{"name":"Ridge","domain":"localhost"}])", shop, 200, 0, false},
      {"a .local name", R"([{"name":"Ridge","domain":"ridge.local"}])", shop, 200, 0, false},
      {"a port", R"([{"name":"Ridge","domain":"ridge.example:8443"}])", shop, 200, 0, false},
      {"suggestions not a list", R"({"name":"Ridge"})", shop, 200, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, a shop request from an earlier row would make shopAsked true for the rows that
    // expect none.
    fake_.asked.clear();
    fake_.answer(Db::companySuggest, "Ridge", {.body = c.suggestions});
    fake_.answer(Db::makerShop, "ridge.example", {.status = c.shopStatus, .body = c.shopBody});
    const auto hit = lookup(code);
    // A hit is required in the failing rows too: trouble with the maker costs the maker's offers,
    // not the product.
    ASSERT_TRUE(hit.has_value());
    ASSERT_EQ(hit->offers.size(), c.offers);
    bool shopAsked = false;
    for (const auto& a : fake_.asked) shopAsked = shopAsked || a.database == Db::makerShop;
    EXPECT_EQ(shopAsked, c.shopAsked);
    // These rows have no first offer to look at.
    if (c.offers == 0) continue;
    EXPECT_EQ(hit->offers[0].kind, "maker");
    EXPECT_EQ(hit->offers[0].store, "Ridge");
    // The link names the public domain even though the request went to the fake server. It is
    // built from the product's handle, "wc", and the variant's id, 5.
    EXPECT_TRUE(hit->offers[0].url.starts_with("https://ridge.example/products/wc?variant=5&utm_"))
        << hit->offers[0].url;
  }
  // A two-letter brand asks nothing.
  fake_.asked.clear();
  // The hint "Ridge" is still passed here, so this also shows that the short brand is not swapped
  // for the hint to get an answer.
  fake_.answer(Db::upcItemDb, code,
               {.body = F::upcItem({{"title", R"("Widget cleaner")"}, {"brand", R"("HP")"}})});
  ASSERT_TRUE(lookup(code).has_value());
  for (const auto& a : fake_.asked) EXPECT_NE(a.database, Db::companySuggest);
}

TEST_F(ProductLookupServerTest, AnOfferLinkThatCannotCarryTrackingValuesIsDroppedAlone) {
  // A maker variant id with a space makes a link that does not parse; the lookup still answers.
  const std::string code = "4006381333931";
  fake_.answer(Db::upcItemDb, code,
               {.body = testing::FakeProductDatabases::upcItem(
                    {{"title", R"("Ridge widget cleaner")"},
                     {"brand", R"("Ridge")"},
                     {"offers", "[" + offerJson("Lowe's", fake_.pageUrl("/pd/ok"), 9) + "]"}})});
  fake_.answer(Db::companySuggest, "Ridge",
               {.body = R"([{"name":"Ridge","domain":"ridge.example"}])"});
  // The handle goes into the link's path, as "wc" does in the test above, so this path holds a
  // space and "%zz", which is no valid percent escape. At a price of 2 the offer would otherwise
  // rank ahead of Lowe's at 9.
  fake_.answer(Db::makerShop, "ridge.example",
               {.body = R"({"products":[{"title":"Widget Cleaner","handle":"w c%zz",
                   "variants":[{"id":1,"price":"2"}]}]})"});
  const auto hit = lookup(code);
  ASSERT_TRUE(hit.has_value());
  ASSERT_EQ(hit->offers.size(), 1u);
  EXPECT_EQ(hit->offers[0].store, "Lowe's");
}

// Neither 200 nines nor "%_" has 8 to 14 digits, so each gives a single code that must reach the
// server unchanged.
TEST_F(ProductLookupServerTest, BadInputIsAskedAsTypedAndBadLinksAreNotOffered) {
  const std::string longCode(200, '9');
  for (const std::string& code : {longCode, std::string("%_")}) {
    SCOPED_TRACE(code.substr(0, 10));
    fake_.asked.clear();
    EXPECT_EQ(lookup(code), std::nullopt);
    // The loop after this would pass without checking anything if no request had been made.
    ASSERT_FALSE(fake_.asked.empty());
    for (const auto& a : fake_.asked) EXPECT_EQ(a.code, code);  // one code, never widened
  }
  // The custom raw string delimiter x is needed because the link contains a closing parenthesis
  // followed by a quote, which would end a plain raw string early.
  fake_.answer(Db::upcItemDb, "4006381333931",
               {.body = testing::FakeProductDatabases::upcItem(
                    {{"title", R"("Valve")"},
                     {"offers", R"x([{"merchant":"Lowe's","link":"javascript:alert(1)","price":1}])x"}})});
  const auto hit = lookup("4006381333931");
  ASSERT_TRUE(hit.has_value());
  EXPECT_TRUE(hit->offers.empty());
  // The link is refused before any page check, so not even a request is made for it.
  for (const auto& a : fake_.asked) EXPECT_NE(a.database, Db::storePage);
}

// Address literals are refused in dotted, single-number, hexadecimal and bracketed form. A name
// needs at least two non-empty labels, so "ridge" and "ridge..com" fail, while capitals and
// hyphens are fine. The local names are refused as endings too, as in "shop.localhost".
TEST(ProductLookupShopHostTest, OnlyPublicHostNames) {
  const struct {
    const char* domain;
    bool ok;
  } cases[] = {
      {"ridge.com", true},        {"Shop.Ridge-Tools.co.uk", true}, {"127.0.0.1", false},
      {"2130706433", false},      {"localhost", false},             {"shop.localhost", false},
      {"printer.local", false},   {"ridge.com:8443", false},        {"[::1]", false},
      {"user@ridge.com", false},  {"ridge.com/evil", false},        {"ridge", false},
      {"0x7f.0x1", false},        {"", false},                      {"ridge..com", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.domain);
    EXPECT_EQ(ProductBarcodeLookupService::isPublicShopDomain(c.domain), c.ok);
  }
}

// Five of the six requests fail, each in its own way, and the sixth answers. Both forms of the
// code are tried at one database before the next is asked.
TEST_F(ProductLookupServerTest, FailingAnswersCountAsNoneAndTheNextSourceIsAsked) {
  using F = testing::FakeProductDatabases;
  // UPCitemdb: an error status, then a price given as text.
  fake_.answer(Db::upcItemDb, "012345678905", {.status = 500, .body = "{}"});
  // One price of the wrong type discards the whole answer, although its title is good.
  fake_.answer(Db::upcItemDb, "0012345678905",
               {.body = F::upcItem({{"title", R"("Valve")"}, {"lowest_recorded_price", R"("9")"}})});
  // Open Products Facts: a status of 0, then a product without a name, brand or description.
  fake_.answer(Db::openProductsFacts, "012345678905",
               {.body = R"({"status":0,"product":{"product_name":"Valve"}})"});
  fake_.answer(Db::openProductsFacts, "0012345678905",
               {.body = F::openFactsProduct({{"categories_tags", "[]"}})});
  // Open Food Facts: no JSON, then the answer.
  fake_.answer(Db::openFoodFacts, "012345678905", {.body = "<html>busy</html>"});
  // The English name is used because no plain product_name is given. Of the brand list just the
  // first entry counts, recased from "OATLY" to "Oatly", and the categories also serve as the
  // description because there is none.
  fake_.answer(Db::openFoodFacts, "0012345678905",
               {.body = F::openFactsProduct({{"product_name_en", R"("Oat drink")"},
                                             {"brands", R"("OATLY, Oatly AB")"},
                                             {"categories", R"("Drinks, Plant milks")"},
                                             {"image_front_url", R"(" https://img.example/o.jpg")"}})});
  const auto hit = lookup("012345678905");
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->source, "Open Food Facts");
  EXPECT_EQ(hit->barcode, "0012345678905");
  EXPECT_EQ(hit->title, "Oat drink");
  EXPECT_EQ(hit->brand, "Oatly");
  EXPECT_EQ(hit->description, "Drinks, Plant milks");
  EXPECT_EQ(hit->category, "Drinks, Plant milks");
  EXPECT_EQ(hit->imageUrl, "https://img.example/o.jpg");
  // Only the end is compared, because the start is the fake server's address.
  EXPECT_TRUE(hit->productUrl && hit->productUrl->ends_with("/off/product/0012345678905"))
      << hit->productUrl.value_or("(none)");
  EXPECT_TRUE(hit->offers.empty());
  // No company suggestion is asked for, although this hit has a brand.
  EXPECT_EQ(asked(), (std::vector<std::pair<Db, std::string>>{
                         {Db::upcItemDb, "012345678905"},
                         {Db::upcItemDb, "0012345678905"},
                         {Db::openProductsFacts, "012345678905"},
                         {Db::openProductsFacts, "0012345678905"},
                         {Db::openFoodFacts, "012345678905"},
                         {Db::openFoodFacts, "0012345678905"}}));
  // Index 2 is the first Open Products Facts request, after the two to UPCitemdb; it goes out
  // under a longer user agent.
  EXPECT_EQ(fake_.asked[2].userAgent, "Baltrune/1.0 (field-service inventory)");
}

TEST_F(ProductLookupServerTest, WrongMemberTypesAndAnUnknownCodeGiveNothing) {
  using F = testing::FakeProductDatabases;
  const std::string code = "4006381333931";
  const struct {
    const char* what;
    std::string upc;
  } cases[] = {
      {"code not OK", R"({"code":"INVALID_UPC","items":[{"title":"Valve"}]})"},
      {"items not a list", R"({"code":"OK","items":{"title":"Valve"}})"},
      {"first item not an object", R"({"code":"OK","items":["Valve"]})"},
      {"a title that is an object", F::upcItem({{"title", R"({"en":"Valve"})"}})},
      {"an offer price as text",
       F::upcItem({{"title", R"("Valve")"},
                   {"offers", R"([{"link":"https://shop.example/p","price":"9.99"}])"}})},
      {"an answer that is a list", "[1, 2]"},
  };
  // All three databases get an unusable answer in each row, because a good one further down the
  // chain would hide that the UPCitemdb answer had been wrongly accepted.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake_.answer(Db::upcItemDb, code, {.body = c.upc});
    fake_.answer(Db::openProductsFacts, code,
                 {.body = R"({"status":1,"product":"Valve"})"});
    // The status is the text "1" rather than the number, and that alone makes the answer unusable.
    fake_.answer(Db::openFoodFacts, code, {.body = R"({"status":"1","product":{"brands":"X"}})"});
    EXPECT_EQ(lookup(code), std::nullopt);
  }
  // A blank input gives no codes to try, whereas 99999999 is a well-formed code that no database
  // here has an answer for.
  EXPECT_EQ(lookup("   "), std::nullopt);
  EXPECT_EQ(lookup("99999999"), std::nullopt);
}

TEST_F(ProductLookupServerTest, ASlowOrHugeAnswerIsGivenUpAndTheNextSourceAnswers) {
  using F = testing::FakeProductDatabases;
  const std::string code = "4006381333931";
  // Answered later than the 8-second limit.
  fake_.answer(Db::upcItemDb, code, {.hold = true});
  // 5 MB of product text.
  fake_.answer(Db::openProductsFacts, code,
               {.body = F::openFactsProduct(
                    {{"product_name", "\"" + std::string(5 * 1024 * 1024, 'x') + "\""}})});
  fake_.answer(Db::openFoodFacts, code,
               {.body = F::openFactsProduct({{"product_name", R"("Sparkling water")"}})});
  const auto started = std::chrono::steady_clock::now();
  const auto hit = lookup(code);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->source, "Open Food Facts");
  EXPECT_EQ(hit->title, "Sparkling water");
  EXPECT_GE(took, std::chrono::milliseconds(7900));
  // One wait of eight seconds fits under this bound but two do not, so the oversized answer must
  // be given up without waiting for a second limit.
  EXPECT_LT(took, std::chrono::seconds(15));
}

}  // namespace
}  // namespace app
