// The compare's pure helpers: display texts, backend ids, columns, default picks and combining.
#include "app/inventory/part_compare_fields.h"

#include <gtest/gtest.h>

#include <ranges>
#include <string>
#include <vector>

namespace app {
namespace {

using base::Json;

// Runs partFieldText over numbers, strings, null and a bool, with the key deciding how a number is
// written.
TEST(PartCompareFieldsTest, DisplayTextOfAValue) {
  struct Case {
    Json value;
    std::string key, text;
  };
  // The JSON type matters as much as the value: 3 is an integer and 4.0 a float, while "3" is text
  // and so gets no decimals even under cost. The double nearest 0.005 lies slightly above it,
  // which is why two decimals give 0.01.
  const Case cases[] = {
      {3, "cost", "3.00"},
      {12.5, "cost", "12.50"},
      {0.005, "cost", "0.01"},
      {4.0, "quantity", "4"},
      {5, "quantity", "5"},
      {2.5, "quantity", "2.5"},
      {-1.25, "quantity", "-1.25"},
      {"3", "cost", "3"},  // text stays as written
      {nullptr, "cost", ""},
      {"null", "description", ""},
      {"  null  ", "unit", ""},
      {"NULL", "unit", "NULL"},
      {"  Hex bolt \n", "description", "Hex bolt"},
      {"   ", "notes", ""},
      {42, "part_number", "42"},
      {4.0, "part_number", "4.0"},
      {true, "status", "true"},
  };
  // The dumped input is added to a failure, since the loop would otherwise not tell which case
  // broke.
  for (const auto& c : cases) EXPECT_EQ(partFieldText(c.value, c.key), c.text) << c.value.dump();
}

// A numeric string is no id, and a local row that has only part_id has none either. A fraction is
// cut, not rounded: 7.9 gives 7.
TEST(PartCompareFieldsTest, BackendIdOnlyWhenNumeric) {
  EXPECT_EQ(partSupabaseId(Json{{"id", 7}}), 7);
  EXPECT_EQ(partSupabaseId(Json{{"id", 7.9}}), 7);
  EXPECT_EQ(partSupabaseId(Json{{"id", "7"}}), std::nullopt);
  EXPECT_EQ(partSupabaseId(Json{{"id", nullptr}}), std::nullopt);
  EXPECT_EQ(partSupabaseId(Json{{"part_id", "PN-1"}, {"source", "local"}}), std::nullopt);
}

// Wraps a row as a match. The two labels are filler, because buildCompareColumns reads only the
// row.
PartDuplicateMatch candidate(Json row) {
  return {std::move(row), "description", "similar"};
}

TEST(PartCompareFieldsTest, ColumnsTitledByNumberThenMakerNumberThenOtherPart) {
  const PartCompareValues current = {{"part_number", "NEW-1"}, {"description", "Elbow"}};
  // The rows step through the title rules: a number to be trimmed, a blank number with a maker
  // number, both null in one form or another, and neither key present.
  const auto columns = buildCompareColumns(
      current,
      {candidate({{"id", 1}, {"part_number", " A-1 "}, {"cost", 12}, {"quantity", 4.0}}),
       candidate({{"id", 2}, {"part_number", ""}, {"mfg_part_number", "M-2"}}),
       candidate({{"id", 3}, {"part_number", nullptr}, {"mfg_part_number", "null"}}),
       // A part known only on this device has no stock columns.
       candidate({{"part_id", "PN-9"}, {"description", "Elbow 90"}, {"source", "local"}})});
  // An ASSERT, since the checks below index up to columns[4] and must not run on a shorter vector.
  ASSERT_EQ(columns.size(), 5u);
  std::vector<std::string> titles;
  for (const auto& c : columns) titles.push_back(c.title);
  EXPECT_EQ(titles,
            (std::vector<std::string>{"This part", "A-1", "M-2", "Other part", "Other part"}));
  // Column 0 is passed through as given, here with two keys, whereas the columns made from matches
  // hold all twelve; hence the drop(1) below.
  EXPECT_EQ(columns[0].values, current);
  EXPECT_EQ(columns[1].values.at("cost"), "12.00");
  EXPECT_EQ(columns[1].values.at("quantity"), "4");
  for (const auto& c : columns | std::views::drop(1)) EXPECT_EQ(c.values.size(), 12u);
  EXPECT_EQ(columns[4].values.at("quantity"), "");
  EXPECT_EQ(columns[4].values.at("description"), "Elbow 90");
}

TEST(PartCompareFieldsTest, DefaultChoice) {
  // Blank strings count as no value, and an empty list still gives the valid default 0.
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{"own", "other", "third"}, 0},  // the part keeps its own value
      {{"", "", "third", "fourth"}, 2},
      {{"  ", " ", "x"}, 2},
      {{"", "", ""}, 0},
      {{""}, 0},
      {{}, 0},
  };
  for (const auto& [values, choice] : cases) EXPECT_EQ(defaultFieldChoice(values), choice);

  // The columns leave keys out on purpose: part_number is found in column 0, barcode first in
  // column 1, and unit nowhere, which falls back to 0.
  const std::vector<PartCompareColumn> columns = {
      {"This part", {{"part_number", "P"}}}, {"A", {{"barcode", "123"}}}, {"B", {}}};
  const auto choices = defaultChoices(columns);
  EXPECT_EQ(choices.size(), 12u);
  EXPECT_EQ(choices.at("part_number"), 0);
  EXPECT_EQ(choices.at("barcode"), 1);
  EXPECT_EQ(choices.at("unit"), 0);
}

TEST(PartCompareFieldsTest, CombiningSumsQuantitiesOrTakesTheChoice) {
  // Each column's unit carries its own index ("ea0", "ea1"), so the unit in a result shows which
  // column was picked.
  auto withQuantities = [](std::vector<std::string> quantities) {
    std::vector<PartCompareColumn> columns;
    for (auto& q : quantities)
      columns.push_back({"", {{"quantity", q}, {"unit", "ea" + std::to_string(columns.size())}}});
    return columns;
  };
  struct Case {
    std::vector<std::string> quantities;
    std::string total;
  };
  // Covers grouping commas, fractions that would drift in binary floating point, blanks, padding
  // and a negative: "", " 3 " and "-1" make 2. Text alone makes 0.
  const Case sums[] = {
      {{"1,200", "5", "abc"}, "1205"}, {{"2.5", "1"}, "3.5"}, {{"0.1", "0.2"}, "0.3"},
      {{"", " 3 ", "-1"}, "2"},        {{"abc"}, "0"},
  };
  for (const auto& c : sums) {
    // A pick for quantity is passed as well, to show that summing overrides it.
    const auto values = combinePartFields(true, {{"quantity", 1}}, withQuantities(c.quantities));
    EXPECT_EQ(values.at("quantity"), c.total) << c.quantities.front();
    EXPECT_EQ(values.size(), 12u);
  }

  const auto columns = withQuantities({"1", "2", "3"});
  struct Pick {
    int choice;
    std::string unit, quantity;
  };
  // Valid indexes for the three columns are 0 to 2, so 3 and -1 both fall back to column 0.
  const Pick picks[] = {{2, "ea2", "3"}, {0, "ea0", "1"}, {3, "ea0", "1"}, {-1, "ea0", "1"}};
  for (const auto& p : picks) {
    const auto values =
        combinePartFields(false, {{"unit", p.choice}, {"quantity", p.choice}}, columns);
    EXPECT_EQ(values.at("unit"), p.unit) << p.choice;
    EXPECT_EQ(values.at("quantity"), p.quantity) << p.choice;
  }
  // No choice for a field: column 0; a value no column has: empty.
  EXPECT_EQ(combinePartFields(false, {}, columns).at("unit"), "ea0");
  // at() would throw on a missing key, so this also checks that the field is present though empty.
  EXPECT_EQ(combinePartFields(false, {}, columns).at("barcode"), "");
}

}  // namespace
}  // namespace app
