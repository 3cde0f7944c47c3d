// The built-in demo stores: aliases, filters and search, categories, reachability of products
// through their stores, and the pre-selections their option rules give.
#include "app/show/show_demo_catalog.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using Ids = std::vector<std::string>;

// Keeps the order of the products, so comparing the result checks order as well as content.
Ids slugs(const std::vector<ShowProduct>& products) {
  Ids out;
  for (const auto& p : products) out.push_back(p.slug);
  return out;
}

// Covers the alias together with trimming and lower-casing in one slug, " DEMO ".
TEST(ShowDemoCatalogStores, AliasAndUnknownSlugs) {
  const auto northline = ShowDemoCatalog::storefront(" DEMO ");
  ASSERT_TRUE(northline);
  EXPECT_EQ(northline->slug, "northline");
  EXPECT_EQ(northline->organizationId, "demo-northline");
  EXPECT_EQ(northline->machines.size(), 4u);
  EXPECT_TRUE(northline->showPricing);
  // A storefront carries no stock, so the product holds the default availability; the product page
  // test below sees the real figures.
  EXPECT_EQ(northline->machines.front().availability, ShowAvailability{});
  EXPECT_FALSE(ShowDemoCatalog::storefront("acme"));
  EXPECT_FALSE(ShowDemoCatalog::catalog("acme", std::nullopt, std::nullopt));
}

// With kind "part", adding the search "cab" brings up a machine, so a search overrides the kind.
// "M12" matches the model HYD-M12 whatever the case, and kind "service" gives an empty page, not a
// missing one.
TEST(ShowDemoCatalogPages, KindSearchAndCategories) {
  struct Case {
    const char* store;
    std::optional<std::string> kind, search;
    Ids want;
  } cases[] = {
      {"ridgeline", "part", std::nullopt, {"receiver-hitch"}},
      {"ridgeline", "part", "cab", {"crew-cab"}},
      {"northline", std::nullopt, "gpm", {"power-unit"}},
      {"northline", std::nullopt, "M12", {"valve-manifold"}},
      {"northline", "service", std::nullopt, {}},
      {"northline",
       std::nullopt,
       "  ",
       {"valve-manifold", "power-unit", "photo-press", "showroom-press"}},
  };
  for (const Case& c : cases) {
    const auto page = ShowDemoCatalog::catalog(c.store, c.kind, c.search);
    ASSERT_TRUE(page) << c.store;
    EXPECT_EQ(slugs(page->items), c.want) << c.store << " " << c.search.value_or("");
    EXPECT_FALSE(page->acceptsPayment);
  }
  // Neither the kind nor the search changes the categories, and a category appears once for each
  // product in it.
  for (auto search : {std::optional<std::string>{}, std::optional<std::string>{"gpm"}})
    EXPECT_EQ(ShowDemoCatalog::catalog("northline", "part", search)->categories,
              (Ids{"Hydraulics", "Hydraulics", "Presses", "Presses"}));
}

// photo-press exists but is refused under northline-hydraulics, which doesn't list it.
TEST(ShowDemoCatalogProducts, ReachableOnlyThroughAListingStore) {
  EXPECT_FALSE(ShowDemoCatalog::product("northline-hydraulics", "photo-press"));
  EXPECT_FALSE(ShowDemoCatalog::product("acme", "photo-press"));
  EXPECT_FALSE(ShowDemoCatalog::product("northline", "no-such"));
  const auto press = ShowDemoCatalog::product("northline", "Photo-Press");
  ASSERT_TRUE(press);
  EXPECT_EQ(press->product.name, "Servo press");
  EXPECT_EQ(press->slug, "northline");
  EXPECT_EQ(press->organizationName, "Northline");
  EXPECT_TRUE(press->product.availability.tracked);
  EXPECT_EQ(press->product.availability.available, 2.0);
  ASSERT_EQ(press->images.size(), 1u);
  EXPECT_EQ(press->images[0].caption, "Showroom");
  // rfind with position 0 gives 0 just when the text starts with the prefix.
  EXPECT_EQ(press->images[0].url.rfind("data:image/svg+xml", 0), 0u);
  EXPECT_TRUE(press->views.empty());
  const auto showroom = ShowDemoCatalog::product("demo", "showroom-press");
  ASSERT_TRUE(showroom);
  EXPECT_EQ(showroom->views.size(), 7u);
  EXPECT_FALSE(showroom->product.glbUrl);
  EXPECT_EQ(showroom->product.modelNumber, "PRS-120");
}

// In crew-cab, eng-67 and bed-8 are not flagged as default but are chosen all the same, each being
// the sole option of a required group. Extras without a group stay unselected, as the showroom
// press shows.
TEST(ShowDemoCatalogProducts, PreselectionsAndShowroomGroups) {
  struct Case {
    const char* store;
    const char* product;
    Ids want;
  } cases[] = {
      {"northline", "showroom-press", {"force-120"}},
      {"ridgeline", "crew-cab", {"cab-crew", "eng-67", "bed-8"}},
      {"northline", "photo-press", {"force-80", "guard-std"}},
      {"fieldline", "field-tractor", {"cab-open"}},
      {"northline", "valve-manifold", {}},
  };
  // The result is dereferenced without a test, so each case must name a store that lists the
  // product.
  for (const Case& c : cases)
    EXPECT_EQ(ShowDemoCatalog::product(c.store, c.product)->defaultSelection(), c.want)
        << c.product;
  // Grouped options come first, and the three extras share a last bucket whose group is empty.
  // Options keep their order inside each bucket.
  const auto buckets = ShowDemoCatalog::product("northline", "showroom-press")->groupedOptions();
  ASSERT_EQ(buckets.size(), 2u);
  EXPECT_EQ(buckets[0].group->key, "force");
  Ids force, extras;
  for (const auto& o : buckets[0].options) force.push_back(o.id);
  for (const auto& o : buckets[1].options) extras.push_back(o.id);
  EXPECT_EQ(force, (Ids{"force-120", "force-160"}));
  EXPECT_FALSE(buckets[1].group);
  EXPECT_EQ(extras, (Ids{"att-forks", "att-light", "att-guard"}));
}

}  // namespace
}  // namespace app
