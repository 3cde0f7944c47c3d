// The cycle count screen headless against the local backend: the session a notice opens, today's
// list started and worked through "Matches" and "Fix qty", counts that are not numbers, the
// custodian picker, and what a technician does not see.
#include "app/inventory/cycle_count_screen.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "app/services/inventory/cycle_count_service.h"
#include "app/services/inventory/inventory_backend_fixture.h"
#include "base/time.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using supabase::testing::wait;
using namespace ui;

Finder keyed(const std::string& key) { return find::byKey(ValueKey(key)); }

// Each test gets a fresh fixture, so the tester, the two locations and the signed-in user start
// anew. The helpers drive the screen through its widget keys and read results back by SQL, which
// lets a test tell what was stored from what is merely shown.
class CycleCountScreenTest : public testing::InventoryFixture {
 protected:
  void SetUp() override {
    InventoryFixture::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so without this
    // check the inserts below would still run.
    if (IsSkipped() || HasFatalFailure()) return;
    // Listed by name from Z to A: the warehouse first.
    warehouse_ = location("Warehouse");
    truck_ = location("Truck 7");
    t_.setWindowSize({900, 1600});
  }

  // Adds a part and puts the quantity at the named location, returning the part's id. The
  // description is built from the number, so "TR-1" is listed as "TR-1 — Desc TR-1". An empty
  // barcode is stored as null through nullif.
  std::int64_t stocked(const std::string& number, const std::string& at, int quantity,
                       const std::string& barcode = "") {
    const auto id = insertId(
        "insert into public.parts (organization_id, part_number, description, barcode, quantity) "
        "values ($1, $2, 'Desc ' || $2, nullif($3, ''), $4::float8)",
        {org_, number, barcode, std::to_string(quantity)});
    stock(id, at, quantity);
    return id;
  }
  // The highest id is the part's newest line. Call it only once a list holds the part: with no
  // line there is no number for stoll to parse, and it throws.
  std::int64_t lineOf(std::int64_t part) {
    return std::stoll(one("select max(id)::text as v from public.cycle_count_lines where part_id "
                          "= $1::bigint",
                          {s(part)}));
  }
  std::string lineStatus(std::int64_t line) {
    return one("select status as v from public.cycle_count_lines where id = $1::bigint",
               {s(line)});
  }

  // Waits in two stages: first for the locations to load, then for any call still marked busy.
  // Expectations made before both are over could meet a half-filled screen.
  void open(std::optional<std::int64_t> session = std::nullopt) {
    t_.pumpWidget(App({.home = std::make_shared<CycleCountScreen>(session)}));
    t_.pumpUntil([&] { return !t_.exists(keyed("cycle-loading")); }, "the locations");
    idle();
  }
  void idle() {
    t_.pumpUntil([&] { return !t_.exists(keyed("cycle-busy")); }, "the call");
    t_.pumpAndSettle();
  }
  void tapAndWait(const std::string& key) {
    t_.tap(keyed(key));
    // The pump builds the frame that follows the tap, so that the busy mark can appear. Without it
    // idle() might find no mark yet and return before the call is over.
    t_.pump();
    idle();
  }
  bool shows(const std::string& text) { return t_.exists(find::text(text)); }
  std::string snack() { return t_.snackBarText(); }
  // Lets the snack bar shown go, so that the next one shows at once.
  void snackGone() {
    t_.advance(std::chrono::seconds(5));
    t_.pumpAndSettle();
  }
  // Opens "Fix qty" on the line, types the count and the note and saves.
  void fix(std::int64_t line, const std::string& count, const std::string& note = "") {
    // A bar left from an earlier step would otherwise be taken for the answer to this save.
    snackGone();
    t_.tap(keyed("cycle-fix-" + s(line)));
    t_.pumpAndSettle();
    t_.enterText(keyed("cycle-count-field"), count);
    if (!note.empty()) t_.enterText(keyed("cycle-note-field"), note);
    // A refused count leaves the dialog open and this still returns normally, so the caller must
    // cancel before opening another line.
    tapAndWait("cycle-fix-save");
  }
  // Zero-padded year, month and day, so month 3 prints as "03". The ten characters and the
  // terminator fit the buffer.
  static std::string todayIs() {
    const auto now = base::DateTime::now();
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", now.year(), now.month(), now.day());
    return text;
  }
  // Gives the props of the dropdown inside the keyed widget. Tests read value and call onChanged
  // directly, without opening the menu; values are positions in the list as text, so "1" is the
  // second entry.
  const DropdownProps& dropdown(const std::string& key) {
    return t_.props<DropdownProps>(find::descendant(keyed(key), find::byKind("Dropdown")));
  }

  WidgetTester t_;
  std::int64_t warehouse_ = 0, truck_ = 0;
};

TEST_F(CycleCountScreenTest, ANoticesSessionOpensAtItsOwnLocation) {
  const auto part = stocked("TR-1", "Truck 7", 4, "0123456789");
  // The list is started through the service before any screen exists, and at the truck rather than
  // the first location, so the screen can only land there by following the session.
  const auto started = wait(CycleCountService::instance().startDailyCount(truck_));
  ASSERT_TRUE(started.sessionId);

  open(started.sessionId);
  EXPECT_EQ(dropdown("cycle-location").value, "1");  // the truck, second by name
  EXPECT_TRUE(shows("To verify"));
  EXPECT_TRUE(shows("TR-1 — Desc TR-1"));
  EXPECT_TRUE(shows("System qty: 4 · 0123456789"));
  EXPECT_TRUE(shows("1 to verify · 0 finished"));
  EXPECT_TRUE(t_.exists(keyed("cycle-verify-" + s(lineOf(part)))));

  // Without a parameter the first location opens, which has no list today.
  open();
  EXPECT_EQ(dropdown("cycle-location").value, "0");
  EXPECT_TRUE(t_.exists(keyed("cycle-start")));
  EXPECT_TRUE(shows("Generate a daily list for this location. If a part qty is correct, confirm "
                    "it — nothing else happens. If it is wrong, enter the real qty; stock updates "
                    "and admins get a write-off or overage report."));
  // Choosing the truck finds today's list there.
  dropdown("cycle-location").onChanged("1");
  // onChanged was called directly, so the pump and wait that tapAndWait would do are done by hand.
  t_.pump();
  idle();
  EXPECT_TRUE(shows("TR-1 — Desc TR-1"));
  EXPECT_FALSE(t_.exists(keyed("cycle-start")));
}

TEST_F(CycleCountScreenTest, MatchesAndFixQtyWorkThroughTheList) {
  const auto bracket = stocked("BR-1", "Warehouse", 5);
  const auto bolt = stocked("BOLT", "Warehouse", 5);
  const auto nut = stocked("NUT", "Warehouse", 2);
  open();
  tapAndWait("cycle-start");
  EXPECT_TRUE(shows("3 to verify · 0 finished"));
  EXPECT_TRUE(shows("System qty: 5"));

  // The count field starts at the system quantity as a whole number; the text says it in full.
  const auto b = lineOf(bracket);
  // Opened by hand rather than with fix(), which would overwrite the prefilled count before it
  // could be read.
  t_.tap(keyed("cycle-fix-" + s(b)));
  t_.pumpAndSettle();
  EXPECT_TRUE(shows("Correct quantity"));
  EXPECT_EQ(t_.props<EditableTextProps>(keyed("cycle-count-field")).text, "5");
  EXPECT_TRUE(shows("System shows 5.0. Enter the physical count. Admins (and the location "
                    "custodian) get a variance report."));
  // Cancel sends nothing.
  t_.tap(keyed("cycle-fix-cancel"));
  t_.pumpAndSettle();
  EXPECT_EQ(lineStatus(b), "pending");

  // Counts that are no count of 0 or more are refused in the dialog, which stays open with the
  // count as typed; nothing is sent.
  for (const char* bad : {"abc", "1e400", "", "-1"}) {
    // Names the failing input. "abc" is no number, "1e400" is beyond the range of a double, "" is
    // blank and "-1" is below 0.
    SCOPED_TRACE(bad);
    fix(b, bad);
    EXPECT_TRUE(shows("Correct quantity"));
    const auto& field = t_.props<EditableTextProps>(keyed("cycle-count-field"));
    EXPECT_EQ(field.text, bad);
    EXPECT_EQ(field.decoration.errorText, "Enter a valid quantity.");
    // fix() cleared earlier bars before saving, so one seen here would come from the refused
    // count.
    EXPECT_FALSE(t_.exists(find::byKind("SnackBar")));
    EXPECT_EQ(lineStatus(b), "pending");
    t_.tap(keyed("cycle-fix-cancel"));
    t_.pumpAndSettle();
  }

  // Quotes, a percent sign and an emoji must reach the database unchanged. Counting 3 against 5
  // gives the write-off of 2.0 expected below.
  fix(b, "3", "shelf \"C\" 50% 📦");
  EXPECT_EQ(snack(), "Stock updated and variance reported to admins.");
  EXPECT_EQ(lineStatus(b), "adjusted");
  EXPECT_EQ(one("select notes as v from public.cycle_count_lines where id = $1::bigint", {s(b)}),
            "shelf \"C\" 50% 📦");
  EXPECT_TRUE(shows("Finished"));
  EXPECT_TRUE(shows("Was 5 → 3 (write-off 2.0)"));
  EXPECT_TRUE(shows("2 to verify · 1 finished"));

  // The system quantity typed again only verifies.
  fix(lineOf(bolt), "5.0");
  EXPECT_EQ(snack(), "Quantity matches — marked verified.");
  EXPECT_EQ(lineStatus(lineOf(bolt)), "verified");
  EXPECT_EQ(stockOf(bolt), "Warehouse=5 total 5");

  // This is the last pending line, so confirming it also completes the session, and the header and
  // closing text change with it.
  tapAndWait("cycle-verify-" + s(lineOf(nut)));
  EXPECT_TRUE(shows("Verified at 2"));
  EXPECT_TRUE(shows(todayIs() + " · completed · done"));
  EXPECT_TRUE(shows("All lines counted. Correct counts updated stock; matches needed no report."));
  EXPECT_TRUE(t_.exists(keyed("cycle-refresh")));
  EXPECT_FALSE(t_.exists(keyed("cycle-start")));

  // Another device counted this line meanwhile: its refusal is shown as it is.
  const auto late = stocked("LATE", "Warehouse", 1);
  tapAndWait("cycle-refresh");
  const auto l = lineOf(late);
  ASSERT_TRUE(t_.exists(keyed("cycle-verify-" + s(l))));
  // Goes past the screen, which still offers the button for a line that is no longer pending.
  wait(CycleCountService::instance().verifyLine(l));
  snackGone();
  tapAndWait("cycle-verify-" + s(l));
  EXPECT_EQ(snack(), "Already counted.");
}

TEST_F(CycleCountScreenTest, TheCustodianIsChosenFromTheMembersOrNone) {
  const auto tech = signInMember("tech", "technician");
  // Signing in the member made the technician the current user; the owner must be back before the
  // screen opens, since a technician gets no assign button.
  signInOwner();
  // The upsert sets the name whether or not the member already has a profile row.
  sql("insert into public.user_profiles (id, display_name) values ($1::uuid, 'Tess Tech') on "
      "conflict (id) do update set display_name = excluded.display_name",
      {tech});
  open();
  EXPECT_TRUE(shows("No custodian on this location — assign a tech so their truck/area gets "
                    "cycle-count notifications."));

  tapAndWait("cycle-assign");
  EXPECT_TRUE(shows("Location custodian"));
  EXPECT_TRUE(shows("Techs in charge of this area (e.g. their work truck) get daily cycle-count "
                    "lists and variance reports."));
  t_.tap(keyed("cycle-custodian"));
  t_.pumpAndSettle();
  EXPECT_TRUE(shows("None"));
  t_.tap(find::text("Tess Tech (technician)"));
  t_.pumpAndSettle();
  tapAndWait("cycle-custodian-save");
  EXPECT_EQ(snack(), "Custodian updated.");
  // Reads the stored custodian afresh at each call. A null column comes back as "-", which is what
  // the last expectation relies on.
  const auto custodianOf = [&] {
    return one("select custodian_user_id::text as v from public.storage_locations where id = "
               "$1::bigint",
               {s(warehouse_)});
  };
  EXPECT_EQ(custodianOf(), tech);
  EXPECT_TRUE(shows("Warehouse · assigned"));
  EXPECT_FALSE(shows("No custodian on this location — assign a tech so their truck/area gets "
                     "cycle-count notifications."));

  // Cancel keeps the custodian; "None" clears it.
  tapAndWait("cycle-assign");
  dropdown("cycle-custodian").onChanged(std::nullopt);
  t_.pumpAndSettle();
  tapAndWait("cycle-custodian-cancel");
  EXPECT_EQ(custodianOf(), tech);
  tapAndWait("cycle-assign");
  // Position 0 is "None" and 1 is Tess, so the reopened dialog starts from the stored custodian
  // and not from the cancelled choice.
  EXPECT_EQ(dropdown("cycle-custodian").value, "1");
  dropdown("cycle-custodian").onChanged("0");
  t_.pumpAndSettle();
  tapAndWait("cycle-custodian-save");
  EXPECT_EQ(custodianOf(), "-");
}

TEST_F(CycleCountScreenTest, ATechnicianCountsButManagesNothing) {
  const auto part = stocked("P", "Warehouse", 4);
  // Stock is added first, then the technician signs in and stays the current user for the rest of
  // the test.
  signInMember("tech", "technician");
  open();
  EXPECT_FALSE(t_.exists(keyed("cycle-assign")));
  EXPECT_FALSE(shows("No custodian on this location — assign a tech so their truck/area gets "
                     "cycle-count notifications."));
  tapAndWait("cycle-start");
  // Counting 1 against 4 adjusts the only line, so the list is finished in one step.
  fix(lineOf(part), "1");
  EXPECT_EQ(snack(), "Stock updated and variance reported to admins.");
  EXPECT_EQ(stockOf(part), "Warehouse=1 total 1");
  EXPECT_TRUE(shows("All lines counted. Correct counts updated stock; matches needed no report."));
  // The owner was offered this button at the same point; a technician sees the finished list
  // without it.
  EXPECT_FALSE(t_.exists(keyed("cycle-refresh")));
}

}  // namespace
}  // namespace app
