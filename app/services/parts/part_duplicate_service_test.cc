// The duplicate rules over candidate rows: which rule fires, which rows are skipped, one match per
// part and strongest first.
#include "app/services/parts/part_duplicate_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

// The id and source are written last, so they replace any that the caller put in the fields. Rows
// in these tests that should look like device copies skip this helper and carry no id.
base::Json backendRow(int id, base::Json fields) {
  fields["id"] = id;
  fields["source"] = "supabase";
  return fields;
}

// Each case sets one query against one row and names the rule and strength expected. Where two
// rules could fire, as with an equal barcode and an equal description, the expected name shows
// which one is reported.
TEST(PartDuplicateServiceTest, FirstRuleThatFiresDecides) {
  struct Case {
    std::string name;
    PartDuplicateQuery query;
    base::Json row;
    std::string matchedOn;  // empty: no match
    std::string strength;
  };
  // Expected outcomes by example: "ABC-123" and "abc 123" differ only in the separator and match
  // in normalized form, while "A-1" and "a/1" leave just two characters and do not. Across the two
  // number fields that length is enough: "Q-7" matches a manufacturer number "q7". A description
  // that is equal after case and repeated blanks are evened out is equivalent; one merely
  // contained in the row's is similar. The barcode pair differs by one leading zero.
  const Case cases[] = {
      {"blank for dash",
       {.partNumber = "ABC-123"},
       {{"part_number", "abc 123"}},
       "part_number_normalized",
       "exact"},
      {"same number in another case",
       {.partNumber = "ABC-123"},
       {{"part_number", "abc-123"}},
       "part_number",
       "exact"},
      {"compact form too short", {.partNumber = "A-1"}, {{"part_number", "a/1"}}, "", ""},
      {"manufacturer number as part number",
       {.mfgPartNumber = "XY-12"},
       {{"part_number", "xy12"}},
       "cross_part_number",
       "equivalent"},
      {"part number as manufacturer number",
       {.partNumber = "Q-7"},
       {{"mfg_part_number", "q7"}},
       "cross_mfg_part_number",
       "equivalent"},
      {"manufacturer number compacts",
       {.mfgPartNumber = "MF 100"},
       {{"mfg_part_number", "mf-100"}},
       "mfg_part_number_normalized",
       "exact"},
      {"description contained",
       {.description = "hex bolt"},
       {{"description", "Hex Bolt M8 x 20"}},
       "description_similar",
       "similar"},
      {"one letter is in every description",
       {.description = "x"},
       {{"description", "Hex Bolt M8 x 20"}},
       "description_similar",
       "similar"},
      {"same description",
       {.description = "Hex  bolt"},
       {{"description", "hex bolt"}},
       "description",
       "equivalent"},
      {"12 against 13 digits",
       {.barcode = "012345678905"},
       {{"barcode", "0012345678905"}},
       "barcode",
       "exact"},
      {"barcode wins over description",
       {.barcode = "4006381333931", .description = "pen"},
       {{"barcode", "4006381333931"}, {"description", "pen"}},
       "barcode",
       "exact"},
      {"no description on the row", {.description = "pen"}, {{"description", nullptr}}, "", ""},
      {"numbers as numbers", {.partNumber = "42"}, {{"part_number", 42}}, "part_number", "exact"},
  };
  for (const auto& c : cases) {
    // The row goes in alone, so neither the merging of rows nor their sorting can affect the
    // outcome.
    const auto matches = PartDuplicateService::collect(c.query, {c.row});
    if (c.matchedOn.empty()) {
      EXPECT_TRUE(matches.empty()) << c.name;
      continue;
    }
    // An assertion that stops the test, because the next checks index the first match.
    ASSERT_EQ(matches.size(), 1u) << c.name;
    EXPECT_EQ(matches[0].matchedOn, c.matchedOn) << c.name;
    EXPECT_EQ(matches[0].strength, c.strength) << c.name;
  }
}

// All rows here carry the queried part number, so an empty result can only come from the skipping.
TEST(PartDuplicateServiceTest, SkipsRetiredPartsAndThePartItself) {
  const PartDuplicateQuery query{.partNumber = "P-100"};
  // Either sign of retirement is enough: the status text, whatever its case or surrounding blanks,
  // or a cleared active flag.
  const std::vector<base::Json> retired = {
      {{"part_number", "P-100"}, {"status", " InActive "}},
      {{"part_number", "P-100"}, {"status", "INACTIVE"}},
      {{"part_number", "P-100"}, {"is_active", false}},
  };
  EXPECT_TRUE(PartDuplicateService::collect(query, retired).empty());

  // The part being edited is named in two ways, and either one excludes a row. The blanks around
  // "PN-1" must not keep it from matching.
  PartDuplicateQuery editing = query;
  editing.excludePartId = 7;
  editing.excludeBusinessPartId = " PN-1 ";
  // The first row is excluded by id 7 although its part_id is PN-9; the second has no id and is
  // excluded by its part_id alone.
  const std::vector<base::Json> itself = {
      backendRow(7, {{"part_number", "P-100"}, {"part_id", "PN-9"}}),
      {{"part_number", "P-100"}, {"part_id", "PN-1"}, {"source", "local"}},
  };
  EXPECT_TRUE(PartDuplicateService::collect(editing, itself).empty());
  // The same rows without exclusions give two matches, which shows that the exclusions emptied the
  // result above.
  EXPECT_EQ(PartDuplicateService::collect(query, itself).size(), 2u);
}

TEST(PartDuplicateServiceTest, OneMatchPerPartStrongestFirst) {
  const PartDuplicateQuery query{.description = "brass fitting", .partNumber = "F-200"};
  // The input order is similar, exact, equivalent, so rows passed through unsorted would fail. The
  // last row has no part_id, so only its id 2 ties it to the earlier row.
  const std::vector<base::Json> rows = {
      backendRow(1, {{"part_id", "PN-1"},
                     {"part_number", "X-1"},
                     {"description", "Brass fitting 1/2"}}),           // similar
      backendRow(2, {{"part_id", "PN-2"}, {"part_number", "F-200"}}),  // exact
      backendRow(3, {{"part_id", "PN-3"},
                     {"part_number", "X-3"},
                     {"mfg_part_number", "F200"}}),  // equivalent
      // The same part as backend row 2, copied on the device: reported once, as the backend row.
      {{"part_id", "PN-2"}, {"part_number", "F-200"}, {"source", "local"}},
      backendRow(2, {{"part_number", "F-200"}}),
  };
  const auto matches = PartDuplicateService::collect(query, rows);
  std::vector<std::string> got;
  for (const auto& m : matches) got.push_back(m.strength + " " + m.part.value("part_id", ""));
  EXPECT_EQ(got, (std::vector<std::string>{"exact PN-2", "equivalent PN-3", "similar PN-1"}));
  EXPECT_EQ(matches[0].part["source"], "supabase");
}

// A null part number gives way to the manufacturer number, but an empty one does not and leaves
// the left side blank. The dash stays even when both sides are missing.
TEST(PartDuplicateServiceTest, DisplayLabel) {
  const std::pair<base::Json, const char*> cases[] = {
      {{{"part_number", "P-1"}, {"mfg_part_number", "M-1"}, {"description", "Nut"}},
       "P-1 \u2014 Nut"},
      {{{"part_number", nullptr}, {"mfg_part_number", "M-1"}}, "M-1 \u2014 "},
      {{{"part_number", ""}, {"mfg_part_number", "M-1"}, {"description", "Nut"}}, " \u2014 Nut"},
      {base::Json::object(), " \u2014 "},
  };
  for (const auto& [row, want] : cases)
    EXPECT_EQ((PartDuplicateMatch{row, "description", "similar"}.displayLabel()), want);
}

}  // namespace
}  // namespace app
