// The cycle count texts that need no backend: the variance report, the custodian picker's member
// labels and the quantity a stock row gives a line.
#include <gtest/gtest.h>

#include <limits>

#include "app/services/inventory/cycle_count_service.h"

namespace app {
namespace {

// Title and body are compared whole, dash and arrow included, while the location and part label
// stay fixed. The sign of counted minus system picks the wording: 3 against 5 is a write-off
// printed without its sign, "wrote off 2.0", and 4.5 against 2 is an overage, "+2.5 found". The
// "Note:" tail appears only when the note isn't empty.
TEST(CycleCountVarianceText, WriteOffsAndOveragesWithTheirNote) {
  struct Case {
    const char* name;
    double system, counted;
    const char* note;
    const char* title;
    const char* body;
  } cases[] = {
      {"a write-off", 5, 3, "", "Cycle count write-off — BR-1 — Bracket",
       "Warehouse: system 5.0 → counted 3.0 (wrote off 2.0). Review training, theft, or BOM "
       "usage."},
      {"everything gone", 5, 0, "", "Cycle count write-off — BR-1 — Bracket",
       "Warehouse: system 5.0 → counted 0.0 (wrote off 5.0). Review training, theft, or BOM "
       "usage."},
      {"with a note", 5, 3, "bin \"B\" 100% — 📦", "Cycle count write-off — BR-1 — Bracket",
       "Warehouse: system 5.0 → counted 3.0 (wrote off 2.0). Review training, theft, or BOM "
       "usage. Note: bin \"B\" 100% — 📦"},
      {"an overage in halves", 2, 4.5, "", "Cycle count overage — BR-1 — Bracket",
       "Warehouse: system 2.0 → counted 4.5 (+2.5 found). Confirm receive/transfer or BOM "
       "corrections."},
      {"found from nothing", 0, 7, "recount", "Cycle count overage — BR-1 — Bracket",
       "Warehouse: system 0.0 → counted 7.0 (+7.0 found). Confirm receive/transfer or BOM "
       "corrections. Note: recount"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Designated initializers must keep the order in which CycleCountVariance declares its fields,
    // so reordering the struct means reordering these too.
    const CycleCountVariance v{.locationName = "Warehouse",
                               .partLabel = "BR-1 — Bracket",
                               .systemQuantity = c.system,
                               .countedQuantity = c.counted,
                               .note = c.note};
    EXPECT_EQ(cycleCountVarianceTitle(v), c.title);
    EXPECT_EQ(cycleCountVarianceBody(v), c.body);
  }
}

// The rows walk down the fallbacks in turn. A name of spaces only counts as missing, just as a
// null one does, and the last resort is the id's first eight characters: "0123456789abcdef" gives
// "01234567", while "abc" is short enough to stay whole.
TEST(CycleCountMemberLabel, ProfileNamesThenEmailThenTheIdsStart) {
  const std::string id = "0123456789abcdef";
  struct Case {
    const char* name;
    base::Json profile;
    std::string userId;
    const char* want;
  } cases[] = {
      {"display name first",
       {{"display_name", "Dee"}, {"full_name", "Dee Ray"}, {"email", "d@x.io"}}, id, "Dee"},
      {"a blank display name", {{"display_name", "  "}, {"full_name", "Dee Ray"}}, id, "Dee Ray"},
      {"names missing", {{"display_name", nullptr}, {"email", "d@x.io"}}, id, "d@x.io"},
      {"no profile", nullptr, id, "01234567"},
      {"a short id", base::Json::object(), "abc", "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cycleCountMemberLabel(c.userId, c.profile), c.want);
  }
}

// Negative stock keeps its sign, so -2.5 becomes -3 and isn't raised to 0. A quantity held as text
// counts as not a number: "7" gives 0, not 7.
TEST(CycleCountSystemQuantity, RoundsHalvesAwayFromZeroAndMissingIsZero) {
  struct Case {
    base::Json row;
    double want;
  } cases[] = {
      {{{"quantity", 2.6}}, 3.0},  {{{"quantity", 2.5}}, 3.0},  {{{"quantity", -2.5}}, -3.0},
      {{{"quantity", 4}}, 4.0},    {{{"quantity", nullptr}}, 0.0}, {base::Json::object(), 0.0},
      {{{"quantity", "7"}}, 0.0},
  };
  for (const auto& c : cases) {
    // These cases have no name, so a failure is identified by the row's own JSON.
    SCOPED_TRACE(c.row.dump());
    EXPECT_EQ(cycleCountSystemQuantity(c.row), c.want);
  }
}

}  // namespace
}  // namespace app
