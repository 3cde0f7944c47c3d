// The web search text for a part (numbers once and first, the brand unless it repeats a number,
// then the description's distinctive words that no number already holds), how alike two
// descriptions are, and store offers, catalog parts and remote listings as scored findings.
#include "app/services/online_lookup/part_web_search.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using Opt = std::optional<std::string>;

TEST(PartWebSearch, SearchQueryTakesNumbersBrandAndDistinctiveWords) {
  const struct {
    const char* what;
    Opt partNumber, description, brand, mfgPartNumber;
    const char* want;
  } cases[] = {
      {"nothing to search for", std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""},
      {"blanks and generic words only", " ", "The new black part for your outlet", " ",
       std::nullopt, ""},
      {"one number typed twice, the maker's form first", "abc 123", std::nullopt, std::nullopt,
       "ABC-123", "ABC-123"},
      {"two numbers", " P-77 ", std::nullopt, std::nullopt, "X9", "X9 P-77"},
      {"brand equal to a number is not repeated", "RIDGE-1", std::nullopt, "ridge 1", std::nullopt,
       "RIDGE-1"},
      {"brand after the numbers", "P-77", std::nullopt, " Ridge ", std::nullopt, "P-77 Ridge"},
      {"words inside a number are left out", "TH300", "Ridge threader th300 pipe", std::nullopt,
       std::nullopt, "TH300 ridge threader pipe"},
      {"short words kept only with a digit, each once", std::nullopt,
       "3/4 in pipe Pipe ok 2x elbow", std::nullopt, std::nullopt, "pipe 2x elbow"},
      {"at most six words", std::nullopt, "copper brass steel nickel zinc chrome iron lead",
       std::nullopt, std::nullopt, "copper brass steel nickel zinc chrome"},
      {"the seventh word counts once one is inside a number", "zinc",
       "copper zinc brass steel "
       "nickel chrome iron",
       std::nullopt, std::nullopt, "zinc copper brass steel nickel chrome iron"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PartWebSearch::searchQuery(c.partNumber, c.description, c.brand, c.mfgPartNumber),
              c.want)
        << c.what;
}

TEST(PartWebSearch, DescriptionsCompareByTheirSharedDistinctiveWords) {
  const struct {
    const char* what;
    Opt description, other;
    int likeness;
  } cases[] = {
      {"generic and short words only", "the new part for a 3 in outlet", "outlet part new", 0},
      {"nothing shared", "copper elbow sweat", "steel valve", 0},
      {"one shared word of four letters", "pipe cock valve", "pipe fitting", 0},
      {"one shared word of five letters", "copper elbow sweat", "Copper fittings", 400},
      {"four of four", "copper elbow sweat 3/4in", "3/4IN Sweat COPPER elbow", 800},
      {"two of five", "copper elbow sweat joint solder", "copper-elbow", 440},
      {"a word found in the other's compact form", "pex-b crimp ring", "PEXB crimp rings", 800},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PartWebSearch::compareDescriptions(c.description, c.other), c.likeness) << c.what;
}

TEST(PartWebSearch, TheWebSearchFinding) {
  const auto found = PartWebSearch::webInvestigation(" 3/4 copper elbow ");
  EXPECT_EQ(found.source, "Search the web");
  EXPECT_EQ(found.title, "3/4 copper elbow");
  EXPECT_EQ(found.score, 1);
  EXPECT_EQ(found.url, PartWebSearch::searchEngineUrl() + "/search?q=3%2F4%20copper%20elbow");
  EXPECT_FALSE(found.isListing);
  EXPECT_EQ(PartWebSearch::webInvestigation("  ").url, std::nullopt);
}

TEST(PartWebSearch, StoreOffersScoreByKindLessTheirPrice) {
  const std::vector<ProductOffer> offers = {
      {.store = "Ridge", .url = " https://ridge.example/p/1 ", .price = 10, .kind = "maker"},
      {.store = "Amazon", .url = "https://www.amazon.com/dp/B0001", .price = 19.5,
       .title = " Wrench 14 in "},
      {.store = "Amazon", .url = "https://www.amazon.com/dp/B0002", .kind = "quantity"},
      {.store = "Amazon", .url = "https://www.amazon.com/dp/B0003", .kind = "quantity",
       .packCount = 12},
      {.store = "Lowe's", .url = "https://www.lowes.com/search?searchTerm=wrench"},
      {.store = "Shop", .url = "ftp://shop.example/p"},
      {.store = "Shop", .url = "  "},
  };
  const auto found = PartWebSearch::fromStoreOffers(offers);
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].score, 2980);
  EXPECT_EQ(found[0].title, "Wrench 14 in");
  EXPECT_EQ(found[0].reason, "Product page");
  EXPECT_EQ(found[1].score, 2490);
  EXPECT_EQ(found[1].reason, "From the maker");
  EXPECT_EQ(found[1].url, "https://ridge.example/p/1");
  EXPECT_EQ(found[1].title, "Ridge");
  EXPECT_EQ(found[2].reason, "Buy in quantity");
  EXPECT_EQ(found[2].score, 2200);
  EXPECT_EQ(found[3].reason, "Case of 12");
  for (const auto& f : found) EXPECT_TRUE(f.isListing && !f.inCatalog);
}

TEST(PartWebSearch, CatalogPartsBySameNumberOrLikeDescription) {
  const std::vector<CatalogPartSnapshot> parts = {
      {.partNumber = "CE-34", .description = "Office chair", .websiteUrl = "https://s.example/p"},
      {.partNumber = "X-1", .mfgPartNumber = "NIB 100", .description = "copper elbow sweat"},
      {.partNumber = "Y-2", .description = "  ", .partType = "copper",
       .websiteUrl = "https://www.amazon.com/s?k=elbow"},
      {.partNumber = "Z-3", .description = "steel valve"},
  };
  const auto found =
      PartWebSearch::comparableInCatalog(parts, "nib-100", "ce 34", "copper elbow sweat");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].source, "X-1");  // same maker number and all words: 1000 + 800
  EXPECT_EQ(found[0].score, 1800);
  EXPECT_EQ(found[0].reason, "Same part number already saved in Baltrune");
  EXPECT_EQ(found[1].source, "CE-34");
  EXPECT_EQ(found[1].score, 1000);
  EXPECT_TRUE(found[1].isListing);
  EXPECT_EQ(found[2].source, "Y-2");
  EXPECT_EQ(found[2].title, "Y-2");
  EXPECT_EQ(found[2].score, 400);
  EXPECT_EQ(found[2].reason, "Description is comparable to the one saved in Baltrune");
  EXPECT_EQ(found[2].url, std::nullopt);  // a search page is no part's page
  EXPECT_FALSE(found[2].isListing);
  for (const auto& f : found) EXPECT_TRUE(f.inCatalog);
  const auto byWords = PartWebSearch::comparableInCatalog(
      {{.partNumber = "W-9", .description = "Sweat copper tee"}}, {}, {}, "copper elbow sweat");
  ASSERT_EQ(byWords.size(), 1u);
  EXPECT_EQ(byWords[0].reason, "Shares copper, sweat with your saved description");
}

TEST(PartWebSearch, RemoteListingsByNumberOrDescription) {
  const std::vector<IndustrialPartResult> listings = {
      {.partNumber = "", .title = "Search Amazon for elbows", .url = "https://a.example/1"},
      {.partNumber = "NIB100", .title = "Fitting", .url = "https://a.example/2", .vendor = " Acme "},
      {.partNumber = "Q", .title = "copper elbow sweat", .manufacturer = "Maker", .price = 3.5,
       .url = ""},
      {.partNumber = "R", .title = "unrelated", .url = "https://a.example/4"},
  };
  const auto found = PartWebSearch::confirmedRemote("NIB-100", {}, listings, "copper elbow sweat");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].source, "Acme");
  EXPECT_EQ(found[0].score, 900);
  EXPECT_EQ(found[0].reason, "Part number matches");
  EXPECT_TRUE(found[0].isListing);
  EXPECT_TRUE(found[0].affiliateUrl && found[0].affiliateUrl->find("utm_source=") != std::string::npos);
  EXPECT_EQ(found[1].source, "Maker");
  EXPECT_EQ(found[1].score, 800);
  EXPECT_EQ(found[1].reason, "Description matches copper, elbow, sweat");
  EXPECT_FALSE(found[1].isListing);
  EXPECT_EQ(found[1].affiliateUrl, std::nullopt);
}

}  // namespace
}  // namespace app
