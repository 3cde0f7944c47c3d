// The inactive parts screen headless: the active rule, the filter, both buttons, titles, the
// snack bars, and failed reads and writes.
#include "app/inventory/inactive_parts_screen.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

Finder keyed(const std::string& k) {
  return find::byKey(ValueKey(k));
}

// Either sign is enough by itself: a true flag with the status "inactive" is inactive, and so is a
// false flag with "active". Missing or null values count as active, and so does a status with
// another meaning, such as "on order".
TEST(InactivePartsRuleTest, WhatCountsAsInactive) {
  const std::pair<Json, bool> cases[] = {
      {{{"id", 1}, {"is_active", nullptr}, {"status", nullptr}}, false},
      {{{"id", 1}}, false},
      {{{"id", 1}, {"is_active", true}, {"status", "inactive"}}, true},
      {{{"id", 1}, {"is_active", nullptr}, {"status", "inactive"}}, true},
      {{{"id", 1}, {"is_active", false}, {"status", "active"}}, true},
      {{{"id", 1}, {"is_active", true}, {"status", "on order"}}, false},
  };
  for (const auto& [row, inactive] : cases)
    EXPECT_EQ(countsAsInactive(PartsRow(row)), inactive) << row.dump();
}

// Stands in for the catalog with rows held in memory. The screen's writes change rows_ and its
// next read returns them, so a test sees the same round trip as with a backend.
class InactivePartsScreenTest : public ::testing::Test {
 protected:
  InactivePartsActions actions() {
    return {.listAll = [this]() -> base::Future<std::vector<PartsRow>> {
              // The failure flags are looked at on each call, so a test can turn failing on or off
              // while the screen is open. As these lambdas are coroutines, the throw reaches the
              // screen where it awaits the result.
              if (failList_) throw std::runtime_error("permission denied");
              std::vector<PartsRow> rows;
              for (const auto& r : rows_) rows.emplace_back(r);
              co_return rows;
            },
            .setActive = [this](bool active, std::optional<std::string> partId,
                                std::int64_t id) -> base::Future<void> {
              if (failWrite_) throw std::runtime_error("JWT expired");
              // One line per write, such as "1 off PN-1"; a part without a part_id is logged as
              // "(no key)".
              writes_.push_back(std::to_string(id) + (active ? " on " : " off ") +
                                partId.value_or("(no key)"));
              for (auto& r : rows_)
                if (r["id"] == id) {
                  // Both fields change, since either one alone can keep a part inactive: with the
                  // status left at "inactive", a true flag would not bring it back.
                  r["is_active"] = active;
                  r["status"] = active ? "active" : "inactive";
                }
              co_return;
            }};
  }
  void open(WidgetTester& t) {
    t.pumpWidget(App({.home = std::make_shared<InactivePartsScreen>(actions())}));
    t.pumpAndSettle();
  }
  // Gives the text now on a row's button. The row has to be listed, because front() on an empty
  // result is undefined.
  static std::string button(WidgetTester& t, int id) {
    const std::string k = "inactive-part-toggle-" + std::to_string(id);
    return static_cast<RenderElement*>(
               t.findAll(find::descendant(keyed(k), find::byKind("Text"))).front())
        ->propsAs<RawTextProps>()
        ->text;
  }

  // Part 1 has neither flag nor status and so is active, part 2 is inactive by its status against
  // a true flag, and part 3 by its flag. Part 3 also lacks a key, a number and a description,
  // which brings out the fallback texts.
  std::vector<Json> rows_ = {
      {{"id", 1}, {"part_id", "PN-1"}, {"part_number", "A-1"}, {"description", "Elbow"}},
      {{"id", 2},
       {"part_id", "PN-2"},
       {"part_number", "B-2"},
       {"is_active", true},
       {"status", "inactive"}},
      {{"id", 3}, {"part_number", nullptr}, {"description", nullptr}, {"is_active", false}},
  };
  std::vector<std::string> writes_;
  bool failList_ = false, failWrite_ = false;
};

TEST_F(InactivePartsScreenTest, ListsFiltersAndSwitchesParts) {
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text("Parts catalog")));
  EXPECT_EQ(button(t, 1), "Deactivate");
  EXPECT_EQ(button(t, 2), "Reactivate");
  EXPECT_EQ(button(t, 3), "Reactivate");
  EXPECT_TRUE(t.exists(find::descendant(keyed("inactive-part-3"), find::text("Part"))));
  EXPECT_TRUE(t.exists(find::descendant(keyed("inactive-part-1"), find::text("Elbow"))));

  t.tap(keyed("inactive-part-toggle-1"));
  t.pumpAndSettle();
  EXPECT_EQ(writes_, (std::vector<std::string>{"1 off PN-1"}));
  EXPECT_EQ(t.snackBarText(), "Part marked inactive.");
  // The button changes because the screen read its list again after the write.
  EXPECT_EQ(button(t, 1), "Reactivate");

  t.tap(keyed("inactive-parts-only"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(keyed("inactive-part-1")));
  t.pump(std::chrono::seconds(10));  // the first snack bar goes
  t.tap(keyed("inactive-part-toggle-3"));
  t.pumpAndSettle();
  EXPECT_EQ(writes_.back(), "3 on (no key)");
  // Now active, part 3 drops out of the narrowed list, as the read after the write filters again.
  EXPECT_FALSE(t.exists(keyed("inactive-part-3")));
  EXPECT_EQ(t.snackBarText(), "Part reactivated.");

  // Part 1 has been inactive since the first tap. Switching it and part 2 on leaves no inactive
  // part, so the narrowed list ends empty.
  t.tap(keyed("inactive-part-toggle-1"));
  t.pumpAndSettle();
  t.tap(keyed("inactive-part-toggle-2"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("No parts found.")));
}

TEST_F(InactivePartsScreenTest, FailedReadsAndWritesAreShown) {
  failList_ = true;
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text("Could not load parts.\npermission denied")));
  // Cleared before the retry, so that the same button leads to a read that succeeds.
  failList_ = false;
  t.tap(keyed("inactive-parts-retry"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(keyed("inactive-part-1")));

  failWrite_ = true;
  t.tap(keyed("inactive-part-toggle-1"));
  t.pumpAndSettle();
  EXPECT_EQ(t.snackBarText(), "JWT expired");
  // The write threw before it touched the rows, and the button still offers what it did before.
  EXPECT_EQ(button(t, 1), "Deactivate");
}

}  // namespace
}  // namespace app
