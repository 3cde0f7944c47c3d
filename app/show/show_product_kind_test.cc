// Kinds by code, the catalog's kind filter, the effective website tabs and the two site previews.
#include "app/show/show_product_kind.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using base::Json;
using Codes = std::vector<std::string>;

// Lookup is case-sensitive, so "Machine" finds nothing and both labels fall back to the general
// words.
TEST(ShowProductKinds, LabelsByExactCode) {
  EXPECT_EQ(ShowProductKind::singularOf("kit"), "Kit");
  EXPECT_EQ(ShowProductKind::pluralOf("assembly"), "Assemblies");
  EXPECT_EQ(ShowProductKind::find("Machine"), nullptr);
  EXPECT_EQ(ShowProductKind::singularOf("Machine"), "Product");
  EXPECT_EQ(ShowProductKind::pluralOf("Machine"), "Products");
  EXPECT_EQ(ShowProductKind::find(std::nullopt), nullptr);
}

// The same kind " kit " passes trimmed when the search is empty or absent and vanishes once the
// search is "press". A kind that is absent or only spaces gives no filter.
TEST(ShowProductKinds, ASearchSpansEveryKind) {
  struct Case {
    std::optional<std::string> kind, search, want;
  } cases[] = {
      {" kit ", "", "kit"},
      {" kit ", std::nullopt, "kit"},
      {" kit ", "press", std::nullopt},
      {std::nullopt, "", std::nullopt},
      {"  ", "", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(showCatalogKindFilter(c.kind, c.search), c.want) << c.kind.value_or("(null)");
}

// Separates a value that is no list, which means all five tabs, from a list with nothing usable in
// it, which means none. In "mixed", the repeated "part" collapses, "boat" and null drop out, and
// "service" moves behind "part".
TEST(ShowWebsiteTabsEffective, KnownCodesInCanonicalOrder) {
  const Codes all = {"machine", "assembly", "part", "kit", "service"};
  struct Case {
    const char* name;
    Json value;
    Codes want;
  } cases[] = {
      {"null", nullptr, all},
      {"a text", "part", all},
      {"mixed", {"service", "part", "part", "boat", nullptr}, {"part", "service"}},
      {"empty", Json::array(), {}},
      {"no known code", {"Part"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ShowWebsiteTabs::effective(c.value), c.want) << c.name;
}

// Each row changes the published flag or the access mode, to show that a boolean true is required
// and that a mode other than empty or "public" hides the row.
TEST(ShowWebsitePreviews, PublishedRules) {
  struct Case {
    Json row;
    bool published;
  } cases[] = {
      {{{"published", true}, {"access_mode", ""}}, true},
      {{{"published", true}}, true},
      {{{"published", true}, {"access_mode", "public"}}, true},
      {{{"published", true}, {"access_mode", "private"}}, false},
      {{{"published", true}, {"access_mode", "link"}}, false},
      {{{"published", "true"}}, false},
      {{{"published", false}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(showRowPublished(c.row), c.published) << c.row;
  // A wrongly cased kind and a missing one both land on "machine".
  EXPECT_EQ(showRowKind({{"product_kind", "Kit"}}), "machine");
  EXPECT_EQ(showRowKind(Json::object()), "machine");
}

// One set of rows goes through both previews, so the differences come from the kinds passed in.
TEST(ShowWebsitePreviews, NowAndWithKitsOn) {
  const std::vector<Json> rows = {
      {{"name", "Press"}, {"product_kind", "machine"}, {"published", true}},
      {{"name", "Draft press"}, {"product_kind", "machine"}, {"published", false}},
      {{"name", "Seal kit"}, {"product_kind", "kit"}, {"published", true}},
      {{"name", "Draft kit"}, {"product_kind", "kit"}, {"published", false}},
      {{"product_kind", "part"}, {"published", true}},
      {{"name", "Hidden kit"},
       {"product_kind", "kit"},
       {"published", true},
       {"access_mode", "private"}},
  };
  // The tabs come back in canonical order although "part" was passed first. "Draft press" is out
  // as unpublished, the kits have no tab, and the nameless part is listed as "Product".
  const ShowWebsitePreview now = ShowWebsitePreview::now({"part", "machine"}, rows);
  EXPECT_EQ(now.title, "On the site now");
  EXPECT_EQ(now.kinds, (Codes{"machine", "part"}));
  EXPECT_EQ(now.rows, (std::vector<ShowWebsitePreviewRow>{{"Press", "machine", true},
                                                          {"Product", "part", true}}));
  // Here parts have no tab, so the published part disappears. "Seal kit" would be listed; "Draft
  // kit" and "Hidden kit" stay in as rows of the added kind, marked as not shown.
  const ShowWebsitePreview kits = ShowWebsitePreview::adding({"machine"}, "kit", rows);
  EXPECT_EQ(kits.title, "With Kits on");
  EXPECT_EQ(kits.kinds, (Codes{"machine", "kit"}));
  EXPECT_EQ(kits.rows, (std::vector<ShowWebsitePreviewRow>{{"Press", "machine", true},
                                                           {"Seal kit", "kit", true},
                                                           {"Draft kit", "kit", false},
                                                           {"Hidden kit", "kit", false}}));
}

}  // namespace
}  // namespace app
