// Assembly BOM rows as the backend sends them: defaults for missing columns, lenient dates and
// views, and the rows that must not parse.
#include "app/models/assembly_bom.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using base::Json;

// The row mixes absent columns, explicit nulls and unusable values, such as a bare "Ford" where a
// list belongs or "someday" as a date. The expectations below hold all three to the same rule: the
// default or an empty value, never a throw.
TEST(AssemblyBomRows, MissingColumnsTakeTheirDefaults) {
  const AssemblyBom bom = AssemblyBom::fromMap(
      {{"id", 1}, {"name", "Hoist"}, {"revision", nullptr}, {"is_active", nullptr},
       {"allow_customer_supplied_host", nullptr}, {"show_views", "not json"},
       {"host_vehicle_brands", "Ford"}, {"released_at", "someday"}, {"glb_url", "m.glb"},
       {"ebom_record_id", 4}});
  EXPECT_EQ(bom.revision, "A");
  EXPECT_TRUE(bom.isActive);
  EXPECT_TRUE(bom.allowCustomerSuppliedHost);
  EXPECT_TRUE(bom.showViews.empty());
  EXPECT_TRUE(bom.hostVehicleBrands.empty());
  EXPECT_FALSE(bom.releasedAt);
  // toMap is the write direction and its exact size is pinned, so a column added there must raise
  // this count. glb_url and ebom_record_id are given in the row above, yet must not be written
  // back.
  const Json map = bom.toMap();
  EXPECT_EQ(map.size(), 18u);
  for (const char* key : {"glb_url", "ebom_record_id", "show_views", "is_frozen"})
    EXPECT_FALSE(map.contains(key)) << key;
  // show_views may also arrive as JSON text. The array holds an object and the number 2, and only
  // the object becomes a view.
  EXPECT_EQ(AssemblyBom::fromMap({{"id", 1}, {"name", "x"}, {"show_views", R"([{"a":1}, 2])"}})
                .showViews.size(),
            1u);

  // The nulls stand beside a lead time that is absent altogether, and both end in defaults.
  const BomLine line = BomLine::fromMap({{"id", 5}, {"bom_id", 1}, {"quantity", 2},
                                         {"sequence", nullptr}, {"unit", nullptr},
                                         {"default_included", nullptr}});
  EXPECT_EQ(line.sequence, 10);
  EXPECT_EQ(line.unit, "ea");
  EXPECT_TRUE(line.defaultIncluded);
  EXPECT_EQ(line.leadTimeDays, 0);
  EXPECT_DOUBLE_EQ(line.quantity, 2);

  const BomOperation step = BomOperation::fromMap(
      {{"id", 7}, {"bom_id", 1}, {"name", "Weld"}, {"estimated_hours", 1.5}});
  EXPECT_EQ(step.sequence, 10);
  EXPECT_FALSE(step.requiresQualitySignoff);
}

TEST(AssemblyBomRows, RowsWithoutARequiredValueOrWithTheWrongKindFail) {
  // Each row departs from a readable line in one point, so a row that stops throwing shows which
  // check was lost. A null sequence takes 10, but 2.5 is rejected rather than rounded, and the
  // text "5" is not converted to an id.
  const Json lines[] = {
      {{"id", 5}, {"bom_id", 1}},                                  // no quantity
      {{"id", 5}, {"quantity", 1}},                                // no parent
      {{"id", 5}, {"bom_id", 1.5}, {"quantity", 1}},               // a parent that is no id
      {{"id", 5}, {"bom_id", 1}, {"quantity", 1}, {"sequence", 2.5}},
      {{"id", "5"}, {"bom_id", 1}, {"quantity", 1}},
  };
  for (const Json& row : lines) EXPECT_THROW(BomLine::fromMap(row), base::JsonTypeError) << row;
  // The first step lacks its name, the second its estimated hours.
  const Json steps[] = {
      {{"id", 7}, {"bom_id", 1}, {"estimated_hours", 1}},
      {{"id", 7}, {"bom_id", 1}, {"name", "Weld"}},
  };
  for (const Json& row : steps)
    EXPECT_THROW(BomOperation::fromMap(row), base::JsonTypeError) << row;
  EXPECT_THROW(AssemblyBom::fromMap({{"id", 1}}), base::JsonTypeError);
}

TEST(ShowCameraViews, OneViewPerObjectEntryOfAnArray) {
  const Json front = {{"name", "Front"}, {"yaw", 0}};
  const Json side = {{"name", "Side"}, {"yaw", 90}};
  // raw is the column as received, views the objects expected from it in order, and name labels a
  // failure.
  struct Case {
    const char* name;
    Json raw;
    std::vector<Json> views;
  } cases[] = {
      {"none", nullptr, {}},
      {"empty text", "", {}},
      {"text that is no JSON", "[{", {}},
      {"an object", front, {}},
      {"an object as text", front.dump(), {}},
      {"a number", 3, {}},
      {"an empty array", Json::array(), {}},
      {"an array, other entries skipped",
       Json::array({front, 2, "x", nullptr, Json::array(), side}),
       {front, side}},
      {"the same array as text", Json::array({front, 2, side}).dump(), {front, side}},
  };
  for (const Case& c : cases) {
    std::vector<Json> got;
    // Comparing the wrapped values as one vector checks count, order and content together.
    for (const ShowCameraView& v : ShowCameraView::listFrom(c.raw)) got.push_back(v.value);
    EXPECT_EQ(got, c.views) << c.name;
  }
}

TEST(AssemblyBomRows, AnOptionalLineFollowsItsDefaultOrTheChoice) {
  BomLine required;
  BomLine optional;
  optional.id = 3;
  optional.isOptional = true;
  BomLine offByDefault = optional;
  offByDefault.defaultIncluded = false;
  // Three different states: none carries no choice, so defaultIncluded decides; empty is a choice
  // that picked nothing, so an optional line drops out; picked names id 3, which offByDefault
  // shares because it was copied from optional.
  const BomOptionSelection none, empty = std::set<std::int64_t>{},
                                 picked = std::set<std::int64_t>{3};
  EXPECT_TRUE(required.includedByDefault(empty));
  EXPECT_TRUE(optional.includedByDefault(none));
  EXPECT_FALSE(optional.includedByDefault(empty));
  EXPECT_FALSE(offByDefault.includedByDefault(none));
  EXPECT_TRUE(offByDefault.includedByDefault(picked));
}

}  // namespace
}  // namespace app
