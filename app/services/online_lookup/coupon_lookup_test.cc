// Coupon choice and pricing, and the lookup against a local server speaking the coupon
// service's answers, slow and broken ones included.
#include "app/services/online_lookup/coupon_lookup.h"

#include <gtest/gtest.h>

#include "base/run_loop.h"
#include "platform/http/testing/local_server.h"

namespace app {
namespace {

using http::testing::LocalServer;
using Opt = std::optional<std::string>;
using Num = std::optional<double>;

// The shipped site address is written out here, so SiteSearchLinks, which sets no settings itself,
// expects BALTRUNE_COUPON_SITE_URL to be unset.
const std::string kSite = "https://www.retailmenot.com/search?query=";

// Covers trimming, the single space between merchant and query, and percent-encoding. When both
// are blank there must be no url at all, not a search for nothing.
TEST(CouponLookupTest, SiteSearchLinks) {
  const struct {
    const char* merchant;
    const char* query;
    Opt url;
  } cases[] = {
      {"Home Depot", "", kSite + "Home%20Depot"},
      {" Lowe's ", " 3/4\" PEX & fittings ", kSite + "Lowe%27s%203%2F4%22%20PEX%20%26%20fittings"},
      {"  ", "drill", kSite + "drill"},
      {" ", " ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.merchant);
    const auto offer = CouponLookup::siteSearch(c.merchant, c.query);
    EXPECT_EQ(offer.url, c.url);
    EXPECT_FALSE(offer.hasCode());
  }
}

// In the mixed list, "X" is too short for a code, "TWO WORDS" contains a space and 7 is no object,
// so these three vanish. The entry with only a url survives because a missing code is allowed. The
// expected order is that of the service.
TEST(CouponLookupTest, ServiceAnswersRead) {
  const struct {
    const char* what;
    const char* body;
    const char* merchant;
    std::vector<CouponOffer> want;
  } cases[] = {
      {"not json", "<html>", "Lowe's", {}},
      {"an object without offers", R"({"data":[]})", "Lowe's", {}},
      {"offers that are no list", R"({"offers":{"code":"SAVE10"}})", "Lowe's", {}},
      {"the store in \"store\", no name contains the other",
       R"({"coupons":[{"store":"Lowe's","code":"SAVE10","percent_off":10}]})", "lowes", {}},
      {"a top-level list, names containing each other, numbers as amounts",
       R"([{"merchant":"Home Depot","code":" SPRING-25 ","percentOff":25},
           {"merchant":"depot","coupon":"TAKE_5","amount_off":5,"link":"https://c.example/5"},
           {"code":"X"}, {"code":"TWO WORDS"}, {"url":"https://c.example/deals"}, 7])",
       "The Home Depot",
       {{.code = "SPRING-25", .percentOff = 25},
        {.code = "TAKE_5", .url = "https://c.example/5", .amountOff = 5},
        {.url = "https://c.example/deals"}}},
      {"a numeric merchant and code", R"({"offers":[{"merchant":42,"code":1234}]})", "",
       {{.code = "1234"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CouponLookup::parseServiceBody(c.body, c.merchant), c.want);
  }
  // The code itself is valid; the quoted amount alone makes the whole answer throw.
  EXPECT_THROW(CouponLookup::parseServiceBody(R"([{"code":"OK10","percent_off":"10"}])", ""),
               std::invalid_argument);
  // These lengths sit on both sides of the limit: one leading character plus at most 40 more.
  EXPECT_TRUE(CouponLookup::isCode(std::string(41, 'A')));
  EXPECT_FALSE(CouponLookup::isCode(std::string(42, 'A')));
  EXPECT_FALSE(CouponLookup::isCode("-AB"));
}

TEST(CouponLookupTest, BestOfferAndPriceAfterIt) {
  const CouponOffer fifty{.code = "FIFTY", .amountOff = 50};
  const CouponOffer onePercent{.code = "ONE", .percentOff = 1};
  const CouponOffer another{.code = "ALSO1", .percentOff = 1};
  const CouponOffer link{.url = "https://c.example/a"};
  const CouponOffer bare{};
  // The scores are 0.5, 1 and 1: the money amount loses despite its size, and the first of the two
  // equal percentages wins.
  EXPECT_EQ(CouponLookup::best({fifty, onePercent, another}), onePercent);
  // A code wins over a link that stands earlier in the list, and the offer with neither is never
  // chosen.
  EXPECT_EQ(CouponLookup::best({bare, link, fifty}), fifty);
  EXPECT_EQ(CouponLookup::best({bare, link}), link);
  EXPECT_EQ(CouponLookup::best({bare}), std::nullopt);

  const struct {
    Num price;
    CouponOffer offer;
    Num want;
  } cases[] = {
      {80, {.code = "A1", .percentOff = 25, .amountOff = 10}, 50},
      {5, {.code = "A1", .amountOff = 10}, 0},
      {40, {.code = "A1", .percentOff = 100, .amountOff = 10}, 30},
      {40, {.code = "A1", .percentOff = -5}, 40},
      {40, {.percentOff = 25}, 40},  // no code: nothing to type at checkout
      {std::nullopt, {.code = "A1", .percentOff = 25}, std::nullopt},
  };
  // The first case goes 80, 60, 50, and the second stops at 0 instead of -5. In the third, 100
  // percent is ignored and only the 10 comes off. The results are exact in binary, so plain
  // equality is enough.
  for (const auto& c : cases) EXPECT_EQ(CouponLookup::priceAfter(c.price, c.offer), c.want);
}

// Points the shared service instance at a local server that records each request and answers with
// status_ and body_, which a test sets before its lookup.
class CouponServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The "?key=old" is there to be cut off; the query expected in the first test would show it if
    // it stayed. The site address is reset to the shipped one at the same time.
    CouponLookupService::instance().setSettings({.serviceUrl = server_.url("/coupons?key=old")});
  }
  // The instance outlives the fixture, so without this later tests would ask a server that is
  // gone.
  void TearDown() override { CouponLookupService::instance().setSettings({}); }
  std::optional<CouponOffer> lookup(std::string merchant, std::string query) {
    return base::runUntil(CouponLookupService::instance().lookup(merchant, query));
  }

  int status_ = 200;
  std::string body_;
  std::vector<std::string> queries_, accepts_;
  // Declared last because its handler uses the members above: they are then constructed before the
  // server and destroyed after it.
  LocalServer server_{[this](SoupServerMessage* msg, const std::string&) {
    queries_.push_back(LocalServer::query(msg));
    accepts_.push_back(LocalServer::header(msg, "Accept"));
    LocalServer::respond(msg, status_, "application/json", body_);
  }};
};

TEST_F(CouponServiceTest, TheServicesCodeComesBeforeTheSiteSearch) {
  body_ = R"({"offers":[{"merchant":"Lowe's","code":"PIPE15","percent_off":15}]})";
  const auto offer = lookup(" Lowe's ", "PEX 1/2");
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->code, "PIPE15");
  // Stops the test here if no request arrived, since the lines below index the first entry.
  ASSERT_EQ(queries_.size(), 1u);
  EXPECT_EQ(queries_[0], "merchant=Lowe%27s&q=PEX%201%2F2");
  EXPECT_EQ(accepts_[0], "application/json");
}

// Each case fails at a different step: the 500 body is not parsed despite its valid code, the
// garbage parses to no offers, the quoted amount throws, and "P" is dropped as too short.
TEST_F(CouponServiceTest, AFailingServiceLeavesTheSiteSearch) {
  const struct {
    const char* what;
    int status;
    const char* body;
  } cases[] = {
      {"an error status", 500, R"([{"code":"PIPE15"}])"},
      {"garbage", 200, "{{{"},
      {"an amount as text", 200, R"([{"code":"PIPE15","amount_off":"5"}])"},
      {"only unusable codes", 200, R"([{"code":"P"}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    status_ = c.status;
    body_ = c.body;
    const auto offer = lookup("Lowe's", "PEX");
    // An offer must still come back, as the search link is among the candidates before the service
    // is asked.
    ASSERT_TRUE(offer);
    EXPECT_FALSE(offer->hasCode());
    EXPECT_EQ(offer->url, kSite + "Lowe%27s%20PEX");
  }
}

// Neither candidate has a code, so position decides, and this fails if the service's offers are
// put behind the site search.
TEST_F(CouponServiceTest, ALinkFromTheServiceGoesAheadOfTheSiteSearch) {
  body_ = R"([{"merchant":"Lowe's","url":"https://c.example/lowes"}])";
  EXPECT_EQ(lookup("Lowe's", "PEX")->url, "https://c.example/lowes");
}

TEST_F(CouponServiceTest, WithNoServiceNothingIsAsked) {
  // Overrides what SetUp configured; the server keeps running so that an unwanted request would be
  // recorded.
  CouponLookupService::instance().setSettings({});
  EXPECT_EQ(lookup("Home Depot", "")->url, kSite + "Home%20Depot");
  // A blank merchant and query give an offer without code or url, from which best has nothing to
  // choose.
  EXPECT_EQ(lookup("", " "), std::nullopt);
  EXPECT_TRUE(queries_.empty());
}

}  // namespace
}  // namespace app
