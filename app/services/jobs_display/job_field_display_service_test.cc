/*
 * Checks parsing, production detection, summary lines and truncation, mostly through tables of
 * inputs and expected results. Parsed records are compared whole, so a field that a case does not
 * name has to be empty. The summary cases run the real parser first and feed its record to
 * buildSummaryLines together with a job row, so a change in parsing can fail them too.
 */
#include "app/services/jobs_display/job_field_display_service.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/backend/sqlite/queries/read.h"

namespace app {
namespace {

using Lines = std::vector<std::string>;
const std::optional<std::string> kNone = std::nullopt;

JobCustomFieldData parse(const std::optional<std::string>& text) {
  return JobFieldDisplayService::instance().parseCustomFields(text);
}

GetJobsCopyRow jobRow(sqlite::ColumnValues values) {
  return GetJobsCopyRow(sqlite::Row(values));
}

TEST(JobFieldDisplayTest, ParsesFieldsAndExtraLines) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
    JobCustomFieldData want;
  };
  // In the case on labels, "a__b" becomes "A  B" with both blanks kept, "SITE_notes" is lowered
  // after each first letter, and the null and the list leave no line. In the case after it,
  // foreman_phone comes before phone in the service's key list, so 777 wins although 555 stands
  // first in the text.
  const Case cases[] = {
      {"named keys and one extra",
       R"({"build_name":"Alpha","work_order":"WO-7","qty":3,"bay":4,"paint":"red"})",
       {.buildName = "Alpha",
        .workOrder = "WO-7",
        .quantity = "3",
        .location = "4",
        .extraLines = {"Paint: red"}}},
      {"an empty key gives way to the next and leaves no line",
       R"({"build_name":"  ","panel_name":"P1"})",
       {.buildName = "P1"}},
      {"panel type is read and also listed",
       R"({"panel_type":"Wall"})",
       {.panelType = "Wall", .extraLines = {"Panel Type: Wall"}}},
      {"display mode is never a line", R"({"display_mode":"SHOP"})", {.displayMode = "SHOP"}},
      {"text that is no JSON",
       "  call before delivery  ",
       {.extraLines = {"call before delivery"}}},
      {"a list", "[1, 2]", {}},
      {"absent", kNone, {}},
      {"blank", "   ", {}},
      {"the first four extras in text order",
       R"({"zeta":"1","alpha":"2","mid":"3","beta":"4","gamma":"5","delta":"6"})",
       {.extraLines = {"Zeta: 1", "Alpha: 2", "Mid: 3", "Beta: 4"}}},
      {"labels and value forms",
       R"({"a__b":true,"SITE_notes":" x ","ratio":2.5,"whole":4.0,"none":null,"list":[1]})",
       {.extraLines = {"A  B: true", "Site Notes: x", "Ratio: 2.5", "Whole: 4.0"}}},
      {"later keys of a list are used up once one counts",
       R"({"phone":"555","foreman_phone":"777","wo_number":"W2","job_address":"1 Main"})",
       {.workOrder = "W2",
        .location = "1 Main",
        .contactPhone = "777",
        .extraLines = {"Phone: 555"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.text), c.want) << c.name;
}

TEST(JobFieldDisplayTest, ProductionFocusAndJobTypes) {
  // The mode is compared in lower case, so "SHOP" and "Panel" both match.
  EXPECT_TRUE(parse(R"({"display_mode":"SHOP"})").isProductionFocus());
  EXPECT_TRUE(parse(R"({"display_mode":"Panel"})").isProductionFocus());
  // No display mode here: wo_number fills workOrder, and that alone is enough.
  EXPECT_TRUE(parse(R"({"wo_number":"7"})").isProductionFocus());
  EXPECT_TRUE(parse(R"({"panel_type":"Wall"})").isProductionFocus());
  // An unlisted mode does not count, and neither does the location that "bay" fills.
  EXPECT_FALSE(parse(R"({"display_mode":"field","bay":"2"})").isProductionFocus());

  const auto& service = JobFieldDisplayService::instance();
  // Matches are substrings without regard to case: "fabrication" through "fabricat", "Workshop"
  // through "shop". An absent or blank type is not production.
  const std::pair<std::optional<std::string>, bool> types[] = {
      {"Sheet metal fabrication", true},
      {"Service call", false},
      {"Panel install", true},
      {"ASSEMBLY", true},
      {"Workshop visit", true},
      {kNone, false},
      {"  ", false},
  };
  for (const auto& [type, production] : types)
    EXPECT_EQ(service.isProductionJobType(type), production) << type.value_or("<none>");
}

TEST(JobFieldDisplayTest, SummaryLines) {
  // Ten characters over the description limit of 120, so 119 remain before the ellipsis. The 120
  // characters of notes are cut to 99 and the ellipsis in the same way.
  const std::string longText(130, 'd');
  struct Case {
    const char* name;
    std::string fields;
    bool canViewClients;
    sqlite::ColumnValues row;
    Lines want;
  };
  // In the first case "bay" fills the location, which has no summary line, so "Paint: red" still
  // fits as the fifth. In the last case the five lines are used up by the type, and both the
  // description and the extra line for panel_type fall away.
  const Case cases[] = {
      {"production fields first",
       R"({"build_name":"Alpha","work_order":"WO-7","qty":3,"bay":4,"paint":"red"})",
       true,
       {{"job_type", "Repair"}},
       {"Build: Alpha", "Work order: WO-7", "Qty: 3", "Type: Repair", "Paint: red"}},
      {"nothing to say to a viewer who sees clients", R"({"display_mode":"SHOP"})", true, {}, {}},
      {"a placeholder for one who does not",
       R"({"display_mode":"SHOP"})",
       false,
       {},
       {"Open job for build details."}},
      {"a type already shown is left out",
       R"({"build_name":"Alpha"})",
       true,
       {{"job_type", "Build"}},
       {"Build: Alpha"}},
      {"long description cut, notes cut",
       "",
       true,
       {{"title", "T"}, {"description", "  " + longText + " "}, {"notes", std::string(120, 'n')}},
       {std::string(119, 'd') + "…", "Notes: " + std::string(99, 'n') + "…"}},
      {"a description equal to the title is left out",
       "",
       false,
       {{"title", " Fix pump "}, {"description", "Fix pump"}, {"notes", "  "}},
       {"Open job for build details."}},
      {"at most five lines",
       R"({"build_name":"B","panel_type":"W","wo_number":"7","qty":2})",
       true,
       {{"job_type", "General"}, {"description", "desc"}},
       {"Build: B", "Panel type: W", "Work order: 7", "Qty: 2", "Type: General"}},
  };
  const auto& service = JobFieldDisplayService::instance();
  for (const auto& c : cases) {
    // Empty fields text gives an empty record, so those cases show what the row contributes by
    // itself.
    const JobCustomFieldData data = service.parseCustomFields(c.fields);
    EXPECT_EQ(service.buildSummaryLines(data, c.canViewClients, jobRow(c.row)), c.want) << c.name;
  }
}

TEST(JobFieldDisplayTest, TruncateCountsCharacters) {
  // Exactly at the limit nothing is cut and no ellipsis is added.
  EXPECT_EQ(JobFieldDisplayService::_truncate("abcdef", 6), "abcdef");
  EXPECT_EQ(JobFieldDisplayService::_truncate("abcdefg", 6), "abcde…");
  // Each ñ takes two bytes in UTF-8, so a limit counted in bytes would keep fewer letters.
  EXPECT_EQ(JobFieldDisplayService::_truncate("ñññññññ", 4), "ñññ…");
}

}  // namespace
}  // namespace app
