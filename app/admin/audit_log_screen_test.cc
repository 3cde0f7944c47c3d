// The activity log screen headless over entries held in memory: the tiles and what they open to,
// the chips and reloads, the empty state, the wait and the refusal for members.
#include "app/admin/audit_log_screen.h"

#include <gtest/gtest.h>

#include "app/services/identity/audit_log_service.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/chip.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Supplies the screen with actions backed by the members below. A test changes those members
// before calling open, then drives the screen through the tester.
class AuditLogScreenTest : public ::testing::Test {
 protected:
  // The lambdas hold the fixture itself and not copies, so entries_, pending_ and canView_ are
  // read at the moment the screen asks.
  AuditLogScreenActions actions() {
    return {.recent = [this](std::optional<std::string> table)
                -> base::Future<std::vector<AuditEntry>> {
              // Recorded before the pending check, so a request that is left waiting is counted
              // too.
              asked_.push_back(table);
              if (pending_) return pending_->future();
              return base::Future<std::vector<AuditEntry>>::ready(entries_);
            },
            .canView = [this] { return canView_; }};
  }

  void open(WidgetTester& t) {
    t.pumpWidget(App({.home = make<AuditLogScreen>(actions())}));
    t.pumpAndSettle();
  }

  // Each entry gets the same time, 14:03 local, which the tile prints as "Mar 5, 2:03 PM".
  static AuditEntry entry(Json row) {
    AuditEntry e = AuditEntry::fromRow(row);
    e.time = base::DateTime::local(2026, 3, 5, 14, 3);
    return e;
  }

  // The rows cover the three ways of naming an actor: an email is shown as it is, an id alone
  // becomes "A user", and neither becomes "System / automation". The last row has no action and is
  // expected to read as an edit.
  std::vector<AuditEntry> entries_ = {
      entry({{"id", 3},
             {"table_name", "jobs"},
             {"row_id", 42},
             {"action", "UPDATE"},
             {"actor_email", "owner@example.test"},
             {"changed_fields", {"status", "updated_at", "notes"}},
             {"old_data", {{"status", "Open"}}},
             {"new_data", {{"status", "Done"}, {"notes", "Pads replaced"}}}}),
      entry({{"id", 2}, {"table_name", "clients"}, {"row_id", 7}, {"action", "INSERT"},
             {"actor_id", "u1"}}),
      entry({{"id", 1}, {"table_name", "invoices"}, {"row_id", 9}, {"action", "DELETE"}}),
      entry({{"id", 0}, {"table_name", "estimates"}, {"row_id", 5},
             {"changed_fields", {"updated_at"}}}),
  };
  std::vector<std::optional<std::string>> asked_;
  // While this is set the screen waits until the test completes it; otherwise entries_ is answered
  // at once.
  std::optional<base::Completer<std::vector<AuditEntry>>> pending_;
  bool canView_ = true;
};

TEST_F(AuditLogScreenTest, EntriesAreListedAndOpenToWhatChanged) {
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text("Activity log")));
  EXPECT_TRUE(t.exists(find::text("owner@example.test edited Job #42")));
  // Three fields are listed in the row, but updated_at does not count.
  EXPECT_TRUE(t.exists(find::text("Mar 5, 2:03 PM · 2 field(s) changed")));
  EXPECT_TRUE(t.exists(find::text("A user created Client #7")));
  EXPECT_TRUE(t.exists(find::text("System / automation deleted Invoice #9")));
  EXPECT_TRUE(t.exists(find::text("System / automation edited Estimate #5")));
  EXPECT_EQ(t.count(find::text("Mar 5, 2:03 PM")), 3u);  // only timestamps: no count

  EXPECT_FALSE(t.exists(find::text("Open  →  Done")));  // closed until tapped
  t.tap(find::text("owner@example.test edited Job #42"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("status")));
  EXPECT_TRUE(t.exists(find::text("Open  →  Done")));
  EXPECT_TRUE(t.exists(find::text("notes")));
  // notes is only in new_data, so its old side shows the dash.
  EXPECT_TRUE(t.exists(find::text("—  →  Pads replaced")));
  EXPECT_FALSE(t.exists(find::text("updated_at")));

  // Two further cards are opened without closing the first; the state keeps a set of positions,
  // not a single one.
  t.tap(find::text("A user created Client #7"));
  t.tap(find::text("System / automation deleted Invoice #9"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Record created.")));
  EXPECT_TRUE(t.exists(find::text("Record deleted.")));
}

TEST_F(AuditLogScreenTest, ChipsNarrowTheLogAndEveryChoiceReloads) {
  WidgetTester t;
  open(t);
  // Looks the chip up afresh at each call, so it reports the state after the latest rebuild.
  auto selected = [&](const char* label) {
    return t.props<ChipPrimitiveProps>(find::byKey(ValueKey(std::string("chip-") + label)))
        .selected;
  };
  EXPECT_TRUE(selected("All"));
  for (const char* label : {"Jobs", "Invoices", "Estimates"})
    EXPECT_FALSE(selected(label)) << label;
  t.tap(find::byKey(ValueKey("chip-Clients")));
  t.pumpAndSettle();
  EXPECT_TRUE(selected("Clients"));
  EXPECT_FALSE(selected("All"));
  t.tap(find::byKey(ValueKey("chip-Clients")));  // the chosen one again
  t.pumpAndSettle();
  t.tap(find::byKey(ValueKey("refresh")));
  t.pumpAndSettle();
  t.tap(find::byKey(ValueKey("chip-All")));
  t.pumpAndSettle();
  // Five requests: the opening load, Clients twice, the refresh, which keeps the Clients filter,
  // and All, which goes back to no table.
  EXPECT_EQ(asked_, (std::vector<std::optional<std::string>>{
                        std::nullopt, "clients", "clients", "clients", std::nullopt}));
}

TEST_F(AuditLogScreenTest, WaitingThenEmpty) {
  // Must come before open, because the screen asks for its entries as soon as it is created.
  pending_.emplace();
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::byKind("Progress")));
  // An empty list ends the wait, so the next checks see the empty text and not the spinner.
  pending_->complete({});
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::byKind("Progress")));
  EXPECT_TRUE(t.exists(find::text("No activity recorded yet. Changes to jobs, invoices, estimates, "
                                  "and clients show up here.")));
}

TEST_F(AuditLogScreenTest, MembersSeeOnlyTheRefusal) {
  // Set before open so that the very first build already gives the refusal.
  canView_ = false;
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text("Activity log")));
  EXPECT_TRUE(t.exists(find::text(AuditLogService::kNotAllowed)));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("refresh"))));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("chip-All"))));
  // The fake would still hand entries to a load, so this shows that the refusal hides them and
  // does not depend on the list being empty.
  EXPECT_FALSE(t.exists(find::textContaining("edited")));
}

}  // namespace
}  // namespace app
