// Machine rows and process updates as the status link reads them, their labels, and the link's
// token.
#include "app/services/machines/machine_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <regex>

#include "app/services/machines/machine_portal_service.h"
#include "app/services/machines/machine_process_update_service.h"

namespace app {
namespace {

using base::Json;

TEST(MachineRecord, ReadsTheRowAndRefusesWrongTypes) {
  // The blank display name and the null status exercise the fallbacks, and "notes" is a column
  // that is checked but not kept.
  const Json row{{"id", "m1"},          {"organization_id", "o1"}, {"chassis_vin", "1ftx9"},
                 {"machine_serial", "SN-4"}, {"display_name", "  "},  {"customer_name", "Ann"},
                 {"chassis_year", 2021},     {"status", nullptr},     {"notes", "inside only"}};
  const auto m = MachineRecord::fromMap(row);
  EXPECT_EQ(m.id, "m1");
  EXPECT_EQ(m.status, "in_build");
  EXPECT_EQ(m.chassisYear, 2021);
  // "  " trims to nothing, so the title moves on to the serial number.
  EXPECT_EQ(m.title(), "SN-4");
  // The VIN is upper-cased for display, and the blank display name has no part in the subtitle.
  EXPECT_EQ(m.subtitle(), "VIN 1FTX9 · S/N SN-4 · Ann · In build");

  // Each row breaks a single rule, so a failure names the check that stopped working.
  struct Bad {
    const char* name;
    Json row;
  } bad[] = {
      {"no id", {{"organization_id", "o"}}},
      {"numeric id", {{"id", 5}, {"organization_id", "o"}}},
      {"no organization", {{"id", "m"}}},
      {"year as text", {{"id", "m"}, {"organization_id", "o"}, {"chassis_year", "2021"}}},
      {"vin as number", {{"id", "m"}, {"organization_id", "o"}, {"chassis_vin", 7}}},
      {"time as number", {{"id", "m"}, {"organization_id", "o"}, {"created_at", 7}}},
  };
  for (const auto& b : bad) EXPECT_THROW(MachineRecord::fromMap(b.row), base::JsonTypeError) << b.name;
}

TEST(MachineRecord, TitleSubtitleAndStatusLabels) {
  // The title is trimmed but the subtitle keeps the stored spacing, hence "abc" beside "VIN  ABC
  // · In build" for the same VIN. The unknown status "scrapped" is shown as stored, and the empty
  // customer name adds no separator.
  struct Case {
    Json extra;
    const char* title;
    const char* subtitle;
  } cases[] = {
      {{{"display_name", " Dump body 7 "}, {"chassis_vin", "v"}}, "Dump body 7", "VIN V · In build"},
      {{{"chassis_vin", " abc "}}, "abc", "VIN  ABC  · In build"},
      {{{"status", "shipped"}}, "Machine", "Shipped"},
      {{{"status", "scrapped"}}, "Machine", "scrapped"},
      {{{"customer_name", ""}, {"status", "in_service"}}, "Machine", "In service"},
  };
  for (const auto& c : cases) {
    // Starts from the two required ids and lays the case's columns over them.
    Json row{{"id", "m"}, {"organization_id", "o"}};
    row.update(c.extra);
    const auto m = MachineRecord::fromMap(row);
    EXPECT_EQ(m.title(), c.title) << c.extra.dump();
    EXPECT_EQ(m.subtitle(), c.subtitle) << c.extra.dump();
  }
  // Repeats the labels on purpose instead of reading the table, so a changed label fails here.
  const std::pair<const char*, const char*> statuses[] = {
      {"in_build", "In build"}, {"delivered", "Delivered"}, {"shipped", "Shipped"},
      {"in_service", "In service"}, {"warranty", "Warranty"}, {"rework", "Rework"},
      {"retired", "Retired"}};
  for (const auto& [status, label] : statuses) {
    EXPECT_EQ(MachineRecord::fromMap({{"id", "m"}, {"organization_id", "o"}, {"status", status}})
                  .statusLabel(),
              label);
  }
}

TEST(MachineProcessUpdate, ReadsTheRowWithItsDefaultsAndLabels) {
  // Taken before the row is read, so that a creation time set to now cannot be earlier than it.
  const auto before = base::DateTime::now();
  // "yesterday" is text that does not parse, so it takes the fallback rather than raising, and the
  // null phase_id passes the integer check.
  const auto u = MachineProcessUpdate::fromMap(
      {{"id", "u1"}, {"organization_id", "o"}, {"created_at", "yesterday"}, {"phase_id", nullptr}});
  EXPECT_EQ(u.processType, "other");
  EXPECT_EQ(u.lifecycleStage, "build");
  EXPECT_EQ(MachineProcessUpdate::labelForStage(u.lifecycleStage), "During build");
  EXPECT_FALSE(u.createdAt.isBefore(before)) << "an unreadable time is now";
  const auto dated = MachineProcessUpdate::fromMap(
      {{"id", "u2"}, {"organization_id", "o"}, {"created_at", "2026-03-01T15:45:00Z"}});
  // The first 16 characters run through the minutes, which leaves out how seconds and fractions
  // are printed.
  EXPECT_EQ(dated.createdAt.toUtc().toIso8601String().substr(0, 16), "2026-03-01T15:45");

  // The first pair is spelled out because the list's element type is deduced from it; the braced
  // ones after it are converted to that type.
  for (const auto& [key, value] : {std::pair<const char*, Json>{"visible_to_customer", "yes"},
                                   {"build_order_id", "4"},
                                   {"title", 3},
                                   {"id", nullptr}}) {
    Json row{{"id", "u"}, {"organization_id", "o"}};
    // Overwrites as well as adds, so the "id" case replaces the valid id with null.
    row[key] = value;
    EXPECT_THROW(MachineProcessUpdate::fromMap(row), base::JsonTypeError) << key;
  }

  // The capitalized "Build" shows that the match is case-sensitive and that an unknown stage reads
  // "Other".
  const std::pair<const char*, const char*> stages[] = {
      {"build", "During build"},
      {"inspection_in_process", "In-process inspection"},
      {"inspection_final", "Final / after-build inspection"},
      {"rework", "Rework"},
      {"warranty", "Warranty"},
      {"service", "Service"},
      {"other", "Other"},
      {"Build", "Other"}};
  for (const auto& [stage, label] : stages)
    EXPECT_EQ(MachineProcessUpdate::labelForStage(stage), label) << stage;
  // The empty process type at the end must fall back to "Other", not match a table entry.
  const std::pair<const char*, const char*> processes[] = {
      {"cutting", "Cutting metal"}, {"forming", "Forming"},     {"welding", "Welding"},
      {"assembly", "Assembly"},     {"paint", "Paint"},         {"inspection", "Inspection"},
      {"shipping", "Shipping"},     {"rework", "Rework"},       {"warranty", "Warranty"},
      {"service", "Service"},       {"other", "Other"},         {"", "Other"}};
  for (const auto& [process, label] : processes)
    EXPECT_EQ(MachineProcessUpdate::labelForProcess(process), label) << process;
}

TEST(MachineProcessUpdate, StagesSuggestAProcessAndMoveTheMachine) {
  // nullopt is expected both for "other", which is in the table with empty fields, and for
  // "scrap", which is not in it at all.
  struct Case {
    const char* stage;
    std::optional<std::string_view> process;
    std::optional<std::string_view> status;
  } cases[] = {
      {"build", "assembly", std::nullopt},
      {"inspection_in_process", "inspection", std::nullopt},
      {"inspection_final", "inspection", "delivered"},
      {"rework", "rework", "rework"},
      {"warranty", "warranty", "warranty"},
      {"service", "service", "in_service"},
      {"other", std::nullopt, std::nullopt},
      {"scrap", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MachineProcessUpdate::suggestedProcessFor(c.stage), c.process) << c.stage;
    EXPECT_EQ(MachineProcessUpdate::machineStatusAfter(c.stage), c.status) << c.stage;
  }
  // Joining the choices into one string checks order, completeness and duplicates in a single
  // comparison.
  std::string stages, processes;
  for (const auto& c : MachineProcessUpdate::stageChoices()) stages += std::string(c.value) + " ";
  // Stages are compared by value and processes by label, so both members of Choice are covered.
  for (const auto& c : MachineProcessUpdate::processChoices()) processes += std::string(c.label) + "|";
  EXPECT_EQ(stages, "build inspection_in_process inspection_final rework warranty service other ");
  EXPECT_EQ(processes,
            "Cutting metal|Forming|Welding|Assembly|Paint|Inspection|Shipping|Rework|Warranty|"
            "Service|Other|");
}

TEST(MachineProcessUpdateService, PhotoPathsKeepToTheKnownExtensions) {
  // A version 4 UUID has 4 at the start of its third group and one of 8, 9, a or b at the start of
  // its fourth.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  // "png/../x" starts like a known extension; it must be compared whole and stored as "jpg", so
  // nothing of it reaches the path.
  for (const auto& [given, stored] : {std::pair<const char*, const char*>{"png", "png"},
                                      {"jpg", "jpg"},
                                      {"heic", "jpg"},
                                      {"png/../x", "jpg"}}) {
    const std::string path = MachineProcessUpdateService::photoPathFor("org-1", given);
    EXPECT_TRUE(std::regex_match(path, std::regex("process_updates/org-1/[0-9a-f-]{36}\\." +
                                                  std::string(stored))))
        << given << " -> " << path;
    // "process_updates/org-1/" is 22 characters long and a UUID with dashes is 36.
    EXPECT_TRUE(std::regex_match(path.substr(22, 36), uuid)) << path;
  }
  // The same arguments must still give two different paths, or a second photo would collide with
  // the first.
  EXPECT_NE(MachineProcessUpdateService::photoPathFor("o", "png"),
            MachineProcessUpdateService::photoPathFor("o", "png"));
}

TEST(MachineProcessUpdateService, NoPathGivesNoAddress) {
  // Both calls return before a backend client is asked for, so the test needs no connection.
  EXPECT_EQ(MachineProcessUpdateService::publicPhotoUrl(std::nullopt), std::nullopt);
  EXPECT_EQ(MachineProcessUpdateService::publicPhotoUrl(""), std::nullopt);
}

// Random bytes from a script: the UUID's sixteen, then three per suffix draw.
MachinePortalService::RandomBytes scripted(std::deque<std::vector<std::uint8_t>> draws) {
  // The script sits behind a shared_ptr so that copies of the callable go on drawing from the same
  // queue.
  return [draws = std::make_shared<std::deque<std::vector<std::uint8_t>>>(std::move(draws))](
             void* data, std::size_t size) {
    // A failed ASSERT returns from the lambda, which works because it returns void. The size check
    // also pins the order of the draws: sixteen bytes, then three.
    ASSERT_FALSE(draws->empty());
    ASSERT_EQ(draws->front().size(), size);
    std::memcpy(data, draws->front().data(), size);
    draws->pop_front();
  };
}

TEST(MachinePortalToken, HexSuffixWithoutLeadingZeros) {
  const std::vector<std::uint8_t> uuid(16, 0xab);
  // The three bytes read as one number, highest byte first: 00 0a 0b is 0x000a0b and prints as
  // "a0b", and all zeros still print one digit.
  struct Case {
    std::deque<std::vector<std::uint8_t>> draws;
    const char* suffix;
  } cases[] = {
      {{uuid, {0x00, 0x0a, 0x0b}}, "a0b"},
      {{uuid, {0x00, 0x00, 0x00}}, "0"},
      {{uuid, {0xff, 0xff, 0xff}, {0xff, 0xff, 0xfe}}, "fffffe"},  // 0xFFFFFF is drawn again
  };
  for (const auto& c : cases) {
    const std::string token = MachinePortalService::_generateToken(scripted(c.draws));
    // The first 32 characters are the UUID without its dashes, so the suffix starts at 32.
    EXPECT_EQ(token.substr(32), c.suffix);
    EXPECT_EQ(token.size(), 32 + std::strlen(c.suffix));
    EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{32}[0-9a-f]{1,6}"))) << token;
    // Position 12 is the high digit of the seventh byte. The script supplies 0xab there, so a 4
    // shows that the version was set over the random bits.
    EXPECT_EQ(token[12], '4') << "a version 4 UUID";
  }
  // 32 digits and the suffix "a0b" make 35.
  EXPECT_EQ(MachinePortalService::_generateToken(scripted({uuid, {0x00, 0x0a, 0x0b}})).size(), 35u);
  EXPECT_EQ(MachinePortalService::instance().portalPathForToken("abc"), "/machine/abc");
}

}  // namespace
}  // namespace app
