// The local row the save writes for what the sheet holds: trimmed and absent texts, hours that
// are no number, the special-tools block in the dispatcher notes, company tools among the
// resources once, and the service-place columns.
#include <gtest/gtest.h>

#include "app/jobs/job_sheet_save.h"
#include "app/services/settings/quick_pick_service.h"

namespace app {
namespace {

// Returns the first column of that name. A missing one fails the test explicitly, because the null
// returned for it would otherwise satisfy the isNull checks below.
sqlite::Value column(const sqlite::ColumnValues& columns, const std::string& name) {
  for (const auto& [n, v] : columns)
    if (n == name) return v;
  ADD_FAILURE() << "no column " << name;
  return {};
}

// The least a test here starts from. The blanks around the job id are deliberate: the column is
// expected without them.
JobSheetRecord record() {
  JobSheetRecord r;
  r.jobId = " JOB-9 ";
  r.clientId = "C-1";
  r.scheduledDate = base::DateTime::fromMicrosecondsSinceEpoch(1'767'225'600'000'000LL);
  return r;
}

TEST(JobSheetColumns, TextsHoursAndNotes) {
  auto r = record();
  // Blank texts are not all stored alike: the title ends up as an empty text, while the access
  // notes become null.
  r.title = "   ";
  r.accessNotes = "  ";
  // Not a number, so the column is expected to be null rather than 0, which would read as a real
  // estimate.
  r.estimatedHours = "abc";
  auto c = jobSheetColumns(r);
  EXPECT_EQ(column(c, "job_id"), sqlite::Value("JOB-9"));
  EXPECT_EQ(column(c, "title"), sqlite::Value("")) << "a blank name is an empty text";
  EXPECT_TRUE(column(c, "access_notes").isNull());
  EXPECT_TRUE(column(c, "estimated_hours").isNull());
  EXPECT_TRUE(column(c, "dispatcher_notes").isNull());
  EXPECT_TRUE(column(c, "special_tools").isNull());
  EXPECT_TRUE(column(c, "assigned_resources").isNull());
  // The date is stored in microseconds, the same number that record() put in.
  EXPECT_EQ(column(c, "scheduled_date"), sqlite::Value(1'767'225'600'000'000LL));
  EXPECT_EQ(column(c, "homeowner_verification"), sqlite::Value(0));

  // The same record with a readable number: the text "2.5" is stored as the number 2.5, not as
  // text.
  r.estimatedHours = "2.5";
  EXPECT_EQ(column(jobSheetColumns(r), "estimated_hours"), sqlite::Value(2.5));
}

TEST(JobSheetColumns, SpecialToolsAndResources) {
  auto r = record();
  // The press names a resource of the company by id, the lift only a rental firm. That difference
  // decides which of them can appear among the resources.
  const SpecialToolNeed press{.name = "Bearing press", .resourceId = 12};
  const SpecialToolNeed lift{.name = "Scissor lift", .rentedFrom = "Acme Rentals"};
  r.specialTools = {press, lift};
  // The press was also picked as a resource: it is stored once.
  r.assignedResources = {{.id = 3, .name = "Bay 1", .type = "workstation"},
                         {.id = 12, .name = "Bearing press", .type = "specialty_tool"}};
  auto c = jobSheetColumns(r);
  // Only the lift's line carries the rental suffix. With no notes from the dispatcher, the block
  // starts the column without blank lines above it.
  EXPECT_EQ(column(c, "dispatcher_notes"),
            sqlite::Value("Special tools:\n\u2022 Bearing press\n\u2022 Scissor lift \u00b7 rented "
                          "from Acme Rentals"));
  // The column is decoded again and compared, so the check covers the round trip and not the exact
  // stored text.
  EXPECT_EQ(SpecialToolNeed::decode(std::optional(column(c, "special_tools").asText())),
            r.specialTools);
  const auto stored =
      QuickPickResources::decodeList(std::optional(column(c, "assigned_resources").asText()));
  // Equal to what was picked: the press with id 12 is not added a second time, and the rented lift
  // is not added at all.
  EXPECT_EQ(stored, r.assignedResources);

  r.dispatcherNotes = "Call first";
  // Removes the press from the picked resources but leaves it in specialTools, so the stored entry
  // checked below can only come from the tool.
  r.assignedResources.pop_back();
  c = jobSheetColumns(r);
  // The dispatcher's own words come first, and a blank line parts them from the tools block.
  EXPECT_TRUE(column(c, "dispatcher_notes").asText().starts_with("Call first\n\nSpecial tools:"));
  EXPECT_EQ(QuickPickResources::decodeList(std::optional(column(c, "assigned_resources").asText()))
                .back(),
            (AssignedResource{.id = 12, .name = "Bearing press", .type = "specialty_tool"}));
}

TEST(JobSheetColumns, ServicePlace) {
  auto r = record();
  // With no service place set, each place column is null, but the temporary flag is a plain 0, so
  // it never reads as unknown.
  auto c = jobSheetColumns(r);
  for (const char* name : {"client_location_id", "service_location_name", "service_street",
                           "service_unit", "service_city", "service_state", "service_zip",
                           "service_location_note", "service_latitude", "service_longitude"})
    EXPECT_TRUE(column(c, name).isNull()) << name;
  EXPECT_EQ(column(c, "service_location_temporary"), sqlite::Value(0));

  ServicePlace stop;
  stop.name = "";
  stop.street = " Mile 12, Route 9 ";
  // asTemporary marks the stop as a one-time place: the flag becomes 1, the name column reads
  // "Roadside", and no client location is linked.
  r.servicePlace = stop.asTemporary();
  c = jobSheetColumns(r);
  EXPECT_EQ(column(c, "service_location_name"), sqlite::Value("Roadside"));
  // The street is trimmed at both ends only; the blanks and the comma inside it stay.
  EXPECT_EQ(column(c, "service_street"), sqlite::Value("Mile 12, Route 9"));
  EXPECT_EQ(column(c, "service_location_temporary"), sqlite::Value(1));
  EXPECT_TRUE(column(c, "client_location_id").isNull());
}

}  // namespace
}  // namespace app
