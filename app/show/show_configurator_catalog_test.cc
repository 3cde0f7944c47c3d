// Catalog product rows and view rows as the configurator reads them: defaults for missing
// columns, the picker's label, rows that must fail the listing, and views grouped per product.
#include "app/show/show_configurator_catalog.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using base::Json;

// A null column and an absent one give the same defaults, "Product" and "equipment", while an
// empty string counts as a value and stays. A numeric id is read as text, so 42 becomes "42", and
// a row without an id gives an empty id instead of failing.
TEST(ShowMachineSummaryRows, ColumnsAndDefaults) {
  struct Case {
    const char* label;
    Json row;
    std::string id, name, kind;
    std::optional<std::int64_t> bom;
  } cases[] = {
      {"full",
       {{"id", "m1"}, {"name", "Loader"}, {"catalog_kind", "trailer"}, {"assembly_bom_id", 7}},
       "m1",
       "Loader",
       "trailer",
       7},
      {"nulls",
       {{"id", "m2"}, {"name", nullptr}, {"catalog_kind", nullptr}, {"assembly_bom_id", nullptr}},
       "m2",
       "Product",
       "equipment",
       std::nullopt},
      {"short column list",
       {{"id", "m3"}, {"name", "Press"}},
       "m3",
       "Press",
       "equipment",
       std::nullopt},
      {"empty texts stay",
       {{"id", "m4"}, {"name", ""}, {"catalog_kind", ""}},
       "m4",
       "",
       "",
       std::nullopt},
      {"number id", {{"id", 42}}, "42", "Product", "equipment", std::nullopt},
      {"no id", Json::object(), "", "Product", "equipment", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto s = ShowMachineSummary::fromRow(c.row, {});
    // The label is printed on failure because the expectations don't stop the loop, and the
    // remaining rows still run.
    EXPECT_EQ(s.id, c.id) << c.label;
    EXPECT_EQ(s.name, c.name) << c.label;
    EXPECT_EQ(s.catalogKind, c.kind) << c.label;
    EXPECT_EQ(s.assemblyBomId, c.bom) << c.label;
  }
  // Camera views come in as the second argument, not from the row, and must reach the summary
  // unchanged.
  const auto kept = ShowMachineSummary::fromRow({{"id", "m"},
                                                 {"model_number", " LX "},
                                                 {"glb_url", "https://x/a.glb"},
                                                 {"slug", "s"},
                                                 {"summary", "S"},
                                                 {"published", true}},
                                                ShowCameraView::defaults());
  EXPECT_EQ(kept.modelNumber, " LX ") << "stored as it came";
  EXPECT_EQ(kept.glbUrl, "https://x/a.glb");
  EXPECT_EQ(kept.views, ShowCameraView::defaults());
}

// Each row breaks a single column. The id is absent from all of them, which the defaults test
// accepts, so the throw must come from the broken column. For assembly_bom_id neither the text "7"
// nor 2.5 is converted to an integer.
TEST(ShowMachineSummaryRows, ValuesOfTheWrongTypeFail) {
  for (const Json& row :
       {Json{{"name", 5}}, Json{{"model_number", true}}, Json{{"glb_url", Json::object()}},
        Json{{"catalog_kind", 1}}, Json{{"slug", 3}}, Json{{"summary", Json::array()}},
        Json{{"assembly_bom_id", "7"}}, Json{{"assembly_bom_id", 2.5}}})
    EXPECT_THROW(ShowMachineSummary::fromRow(row, {}), base::JsonTypeError) << row.dump();
}

// The model is trimmed before it goes in brackets, and a blank one adds no brackets: "  LX-2 "
// gives "Loader (LX-2)". An empty name is not replaced here, which leaves the leading space in "
// (LX-2)".
TEST(ShowMachineSummaryRows, DisplayName) {
  struct Case {
    std::string name;
    std::optional<std::string> model;
    std::string shown;
  } cases[] = {
      {"Loader", std::nullopt, "Loader"},     {"Loader", "", "Loader"}, {"Loader", "   ", "Loader"},
      {"Loader", "  LX-2 ", "Loader (LX-2)"}, {"", "LX-2", " (LX-2)"},
  };
  for (const Case& c : cases) {
    Json row = {{"name", c.name}};
    // A case without a model leaves the column out, so it covers an absent column and not a null
    // one.
    if (c.model) row["model_number"] = *c.model;
    EXPECT_EQ(ShowMachineSummary::fromRow(row, {}).displayName(), c.shown) << c.model.value_or("-");
  }
}

// Seven rows go in and five come out, since the one with no machine_id and the one with an empty
// machine_id are dropped.
TEST(ShowCatalogViews, RowsGroupPerProductInTheOrderRead) {
  // As the backend answers: sort_order descending across both products.
  const std::vector<Json> rows = {
      {{"id", "a-hi"}, {"machine_id", "A"}, {"name", "Top"}, {"sort_order", 9}},
      {{"id", "b-hi"}, {"machine_id", "B"}, {"name", "Front"}, {"sort_order", 8}},
      {{"id", "orphan"}, {"name", "Nowhere"}, {"sort_order", 7}},
      {{"id", "blank"}, {"machine_id", ""}, {"sort_order", 6}},
      {{"machine_id", "A"},
       {"name", "Side"},
       {"photo_url", "https://x/p.jpg"},
       {"highlight_option_ids", {"o1", 2, ""}},
       {"position", "[1,2,3]"},
       {"target", "bad"},
       {"sort_order", 5}},
      {{"id", 17}, {"machine_id", 3}, {"name", "Rear"}, {"sort_order", nullptr}},
      {{"id", "b-lo"}, {"machine_id", "B"}, {"sort_order", 1}},
  };
  const auto grouped = ShowCatalogService::groupViewRows(rows);
  auto ids = [&](const std::string& product) {
    std::vector<std::string> out;
    for (const auto& v : grouped.at(product)) out.push_back(v.id);
    return out;
  };
  EXPECT_EQ(grouped.size(), 3u) << "rows without a product are dropped";
  // The second A row has no id and takes "view" in its place.
  EXPECT_EQ(ids("A"), (std::vector<std::string>{"a-hi", "view"}));
  EXPECT_EQ(ids("B"), (std::vector<std::string>{"b-hi", "b-lo"}));
  // Numeric ids become text on both sides: machine_id 3 is the key "3" and id 17 the view "17".
  EXPECT_EQ(ids("3"), (std::vector<std::string>{"17"}));
  const ShowCameraView& side = grouped.at("A")[1];
  EXPECT_EQ(side.name, "Side");
  EXPECT_EQ(side.photoUrl, "https://x/p.jpg");
  // The number 2 turns into "2" and the empty entry is left out.
  EXPECT_EQ(side.highlightOptionIds, (std::vector<std::string>{"o1", "2"}));
  // The position arrives as text holding a JSON array and is parsed into three numbers.
  EXPECT_EQ(side.position, (ShowCameraView::Vec3{1, 2, 3}));
  // The unreadable target "bad" falls back to a default point, and the rest of the row is kept.
  EXPECT_EQ(side.target, (ShowCameraView::Vec3{0.0, 1.1, 0.0}));
  EXPECT_EQ(grouped.at("B")[1].name, "b-lo") << "a view without a name takes its id";
}

}  // namespace
}  // namespace app
