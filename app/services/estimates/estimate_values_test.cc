// The estimate rules that need no backend: the notes/description rule, deposit columns, a copy's
// validity and the install-labour lookup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/estimates/estimate_part_process.h"
#include "app/services/estimates/estimate_service.h"

namespace app {
namespace {

using S = EstimateService;
using base::DateTime;

// Each field is filled from the other only when it is missing. Given notes are stored untouched
// while a description is trimmed: " Replace pump " alone yields "Replace pump" in both fields, but
// "  call first " alone keeps its blanks in the notes and loses them in the description.
TEST(EstimateValuesTest, NotesAndDescriptionFillEachOther) {
  struct Case {
    std::optional<std::string> notes, description;
    std::string storedNotes, storedDescription;
  } cases[] = {
      {"  call first ", std::nullopt, "  call first ", "call first"},
      {std::nullopt, " Replace pump ", "Replace pump", "Replace pump"},
      {"kept as typed ", " the work ", "kept as typed ", "the work"},
      {std::nullopt, "   ", "", ""},
      {std::nullopt, std::nullopt, "", ""},
      // A tiered estimate's marker stays in the notes and never becomes the description.
      {"__TIERS__:{}\n Back gate ", std::nullopt, "__TIERS__:{}\n Back gate ", "Back gate"},
      {"__TIERS__:{}", std::nullopt, "__TIERS__:{}", ""},
  };
  for (const auto& c : cases) {
    const auto got = S::_notesAndDescription(c.notes, c.description);
    EXPECT_EQ(got.notes, c.storedNotes) << c.notes.value_or("<none>");
    EXPECT_EQ(got.description, c.storedDescription) << c.description.value_or("<none>");
  }
}

// The type alone decides which figure survives: with "percent", an amount of 100 is dropped and 10
// is kept. The match is exact, so "Percent" and the unknown "deposit" both fall back to "none" and
// lose their figures.
TEST(EstimateValuesTest, DepositKeepsOnlyItsTypesFigure) {
  struct Case {
    std::string type;
    std::optional<double> amount, percent;
    // The unused columns are expected as explicit nulls, so a result that merely left a key out
    // would not compare equal.
    base::Json expected;
  } cases[] = {
      {"deposit",
       100,
       10,
       {{"deposit_type", "none"}, {"deposit_percent", nullptr}, {"deposit_amount", nullptr}}},
      {"percent",
       100,
       10,
       {{"deposit_type", "percent"}, {"deposit_percent", 10.0}, {"deposit_amount", nullptr}}},
      {"amount",
       250,
       10,
       {{"deposit_type", "amount"}, {"deposit_percent", nullptr}, {"deposit_amount", 250.0}}},
      {"none",
       250,
       10,
       {{"deposit_type", "none"}, {"deposit_percent", nullptr}, {"deposit_amount", nullptr}}},
      {"Percent",
       std::nullopt,
       10,
       {{"deposit_type", "none"}, {"deposit_percent", nullptr}, {"deposit_amount", nullptr}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(S::_depositFields(c.amount, c.percent, c.type), c.expected) << c.type;
}

// The span is counted in calendar dates, not elapsed hours: 1 March 09:00 to 31 March 00:00 is
// under 30 full days, yet counts as 30 and gives 10 July. A span of zero or less gives no
// validity. Without a creation date the source's own date is kept, unless it has already passed.
TEST(EstimateValuesTest, ACopyCarriesTheSourcesSpanOfDaysOntoToday) {
  // The afternoon hour matters: expected dates are at midnight, and a validity of 10 June still
  // counts although 00:00 lies before 15:30.
  const DateTime june10 = DateTime::local(2026, 6, 10, 15, 30);
  struct Case {
    const char* name;
    std::optional<DateTime> createdAt, validUntil, expected;
  } cases[] = {
      {"30 days", DateTime::local(2026, 3, 1, 9), DateTime::local(2026, 3, 31),
       DateTime::local(2026, 7, 10)},
      {"same day", DateTime::local(2026, 3, 1, 9), DateTime::local(2026, 3, 1), std::nullopt},
      {"valid before made", DateTime::local(2026, 3, 5), DateTime::local(2026, 3, 1), std::nullopt},
      {"no validity", DateTime::local(2026, 3, 1), std::nullopt, std::nullopt},
      {"no creation, passed", std::nullopt, DateTime::local(2026, 6, 9), std::nullopt},
      {"no creation, today", std::nullopt, DateTime::local(2026, 6, 10),
       DateTime::local(2026, 6, 10)},
      {"no creation, later", std::nullopt, DateTime::local(2026, 8, 1),
       DateTime::local(2026, 8, 1)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(S::duplicateValidUntil(c.createdAt, june10, c.validUntil), c.expected) << c.name;
}

// The token is the lowercased, trimmed text before a hyphen, en dash or em dash that has blanks on
// both sides; without such a dash it is the whole text. "AB-1234 -Hydraulic" has a blank on one
// side only and stays whole. Three characters are too few for a token ("abc"), four are enough
// ("Pump").
TEST(EstimateValuesTest, PartNumberToken) {
  struct Case {
    const char* text;
    std::optional<std::string> token;
  } cases[] = {
      {"Pump", "pump"},
      {"abc", std::nullopt},
      {"XY – big", std::nullopt},
      {"AB-1234 – Hydraulic pump", "ab-1234"},
      {"  HX-77 - seal kit", "hx-77"},
      {"PN-900 — valve", "pn-900"},
      {"AB-1234-Hydraulic", "ab-1234-hydraulic"},
      {"AB-1234 -Hydraulic", "ab-1234 -hydraulic"},
      {"AB-1234\t-\tHydraulic", "ab-1234"},
      // Unicode spaces are blanks: no-break, the U+2000 block, narrow no-break, ideographic.
      {"AB-1234\u00A0\u2013\u00A0Hydraulic pump", "ab-1234"},
      {"AB-1234\u2002-\u200AHydraulic", "ab-1234"},
      {"AB-1234\u202F\u2014\u3000valve", "ab-1234"},
      {"\u3000HX-77\u00A0- seal kit", "hx-77"},
      {"AB-1234\u200B-\u200BHydraulic", "ab-1234\u200b-\u200bhydraulic"},  // zero width
  };
  for (const auto& c : cases)
    EXPECT_EQ(EstimatePartProcess::_partNumberToken(c.text), c.token) << c.text;
  // A pasted run of blanks, long enough to have overflowed a recursive match.
  const std::string blanks(200000, ' ');
  // No dash ends the run here, so the blanks belong to the token and must come back complete.
  EXPECT_EQ(EstimatePartProcess::_partNumberToken("AB-1234" + blanks + "x"),
            "ab-1234" + blanks + "x");
  // The same run before a separating dash is cut off with it.
  EXPECT_EQ(EstimatePartProcess::_partNumberToken("AB-1234" + blanks + "- pump"), "ab-1234");
}

TEST(EstimateValuesTest, InstallLabourOfAPart) {
  auto item = [](std::int64_t id, std::string name, std::optional<std::int64_t> partId,
                 std::optional<double> hours, std::optional<std::string> description = {}) {
    ServiceItem s;
    s.id = id;
    s.name = std::move(name);
    s.partId = partId;
    if (hours) s.laborHours = Money::fromDouble(*hours);
    s.description = std::move(description);
    return s;
  };
  // Item 1 comes first and is linked to part 5 but has zero hours, so a lookup that ignored the
  // hours would stop there instead of at item 3.
  const std::vector<ServiceItem> pricebook{
      item(1, "Install pump", 5, 0),
      item(2, "Install AB-1234", std::nullopt, 1.5),
      item(3, "Pump labour", 5, 2),
      item(4, "Seal service", std::nullopt, 1, "for HX-77 kits"),
  };
  // Zero can stand for "nothing found" because the ids in this pricebook start at 1.
  auto found = [&](const std::string& text, std::optional<std::int64_t> partId) {
    const auto hit = EstimatePartProcess::find(text, partId, pricebook);
    return hit ? hit->id : 0;
  };
  EXPECT_EQ(found("anything", 5), 3);                     // linked, with hours
  // Part 99 is linked to no item, so the lookup goes on to the token "ab-1234", which matches
  // "Install AB-1234" regardless of case.
  EXPECT_EQ(found("AB-1234 – Hydraulic pump", 99), 2);    // no link: by the token
  EXPECT_EQ(found("HX-77 - seal kit", std::nullopt), 4);  // token in the description
  EXPECT_EQ(found("abc", std::nullopt), 0);               // no token
  EXPECT_EQ(found("ZZ-9999 - other", std::nullopt), 0);
  EXPECT_FALSE(EstimatePartProcess::find("AB-1234", 5, {}));
}

}  // namespace
}  // namespace app
