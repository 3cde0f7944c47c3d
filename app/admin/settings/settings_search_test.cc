// The settings search over its table: words in any order and case, accents exact, entries hidden
// by area, and every word needing a match.
#include "app/admin/settings/settings_search.h"

#include <gtest/gtest.h>

#include <set>

#include "app/l10n/app_localizations.h"

namespace app {
namespace {

// Keeps the order of the results, so comparing the titles checks the order as well.
std::vector<std::string> titles(const std::vector<SettingsSearchEntry>& found) {
  std::vector<std::string> out;
  for (const auto& e : found) out.push_back(e.title);
  return out;
}

TEST(SettingsSearch, TableHoldsTwentyNineEntriesInBothLanguages) {
  const auto en = settingsSearchEntries(AppLocalizations(ui::Locale{.languageCode = "en"}));
  const auto es = settingsSearchEntries(AppLocalizations(ui::Locale{.languageCode = "es"}));
  // Fatal, because the checks below index into both tables.
  ASSERT_EQ(en.size(), 29u);
  ASSERT_EQ(es.size(), 29u);
  EXPECT_EQ(en[0].subtitle, "Name and account");
  EXPECT_EQ(es[0].subtitle, "Nombre y cuenta");
  // This title comes from a pair written in the table itself, so it shows that such rows follow
  // the language too.
  EXPECT_EQ(en[9].title, "Time off by person");
  EXPECT_EQ(es[9].title, "Tiempo libre por persona");
  EXPECT_EQ(en[1].inlineKind, "theme");
  EXPECT_EQ(en[2].inlineKind, "language");
  // The theme choice is made in place, so there is no page to go to.
  EXPECT_FALSE(en[1].route);
}

TEST(SettingsSearch, Cases) {
  using A = AppArea;
  const auto entries = settingsSearchEntries(AppLocalizations(ui::Locale{.languageCode = "en"}));
  const auto everyone = [](AppArea) { return true; };
  // Each of these checks withholds a single area, while nobody withholds them all and leaves only
  // the entries that have none.
  const auto noTimeOff = [](AppArea a) { return a != A::timeAdjustments; };
  const auto noBranding = [](AppArea a) { return a != A::companyBranding; };
  const auto nobody = [](AppArea) { return false; };
  struct Case {
    const char* query;
    std::function<bool(AppArea)> canSee;
    std::vector<std::string> expected;
  };
  // "vacation" matches two entries, both under timeAdjustments, so noTimeOff empties the result.
  // "quick pick" and "help" are still found for nobody because their entries carry no area,
  // whereas "log" matches the activity log, which does.
  const std::vector<Case> cases{
      {"VaCaTiOn", everyone, {"Accrual rules", "Time off by person"}},
      {"vacation", noTimeOff, {}},
      {"dark theme", everyone, {"App Theme"}},
      {"theme   dark", everyone, {"App Theme"}},
      {"quick pick", nobody, {"Job Quick Picks & Job IDs"}},
      {"acumulación", everyone, {"Accrual rules"}},
      {"acumulacion", everyone, {}},
      {"   ", everyone, {}},
      {"", everyone, {}},
      {"vacation zzz", everyone, {}},
      {"carfax", noBranding, {}},
      {"booking", noBranding, {}},
      {"form", noBranding, {}},
      {"log", nobody, {}},
      {"help", nobody, {"Help and guides"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(titles(searchSettings(c.query, entries, c.canSee)), c.expected);
  }
  // Spanish words find the entry in either language's table.
  const auto es = settingsSearchEntries(AppLocalizations(ui::Locale{.languageCode = "es"}));
  EXPECT_EQ(searchSettings("acumulación", es, everyone).size(), 1u);
  // Nothing branded is found by a user without branding, whatever the words.
  std::set<std::string> branded{"Company Branding & Payments", "VIN history & ownership",
                                "Client Portal Intake", "Job forms", "Online booking & hours"};
  // Single letters occur in a great many entries, so the branded ones are kept out by their area
  // and not for want of a match.
  for (const char* q : {"a", "e", "o", "branding", "portal"})
    for (const auto& e : searchSettings(q, entries, noBranding)) EXPECT_FALSE(branded.count(e.title)) << q;
}

}  // namespace
}  // namespace app
