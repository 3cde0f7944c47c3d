// The commissions screen headless on the app's router, its reads and writes answered by the
// test: the empty screen, months across the year's ends, the plan dialog (new, edit, a blank
// name, delete), the payout run with both bulk moves asked first (also a month with nothing
// pending), a failed write shown, and recording commission in the month shown.
#include "app/finance/commissions_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "app/wexloom/nav/router_test_support.h"
#include "base/testing/scoped_time_zone.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/form_sweep.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

// The arguments of one upsertPlan call just as the dialog sent them. An empty id means a new plan,
// a set one an edit.
struct Upsert {
  std::optional<std::int64_t> id;
  std::string name;
  CommissionBasis basis;
  double rate;
  bool active;
};
// One addEntry call. Of the plan only its id is kept, and the month is stored as wire text so that
// a test can compare it with a plain string.
struct Added {
  std::string userId;
  std::int64_t planId, basisCents;
  std::string month;
};
struct Bulk {
  std::string month, from, to;
};

// An in-memory backend: it answers reads from its vectors and logs what the screen asked for. The
// lambdas from services() capture this object's address, so it must stay in place and alive for as
// long as they are installed.
struct Fakes {
  std::vector<CommissionPlan> plans;
  std::vector<CommissionEntry> entries;  // of every month
  std::vector<CommissionTechnician> techs;
  std::vector<std::string> monthsRead;
  std::vector<Upsert> upserts;
  std::vector<std::int64_t> deleted;
  std::vector<Added> added;
  std::vector<Bulk> bulks;
  // While this is set, a write still logs its call and then fails with this exception. Reads go on
  // working, so a test can open the screen normally and fail just the write.
  std::exception_ptr writeFailure;

  base::Future<void> write() {
    return writeFailure ? base::Future<void>::failed(writeFailure) : base::readyFuture();
  }
  CommissionsScreenServices services() {
    return {
        .listPlans = [this] { return base::Future<std::vector<CommissionPlan>>::ready(plans); },
        .listEntries =
            [this](base::DateTime m) {
              // Months are compared as wire text, such as "2026-01-01", so filtering and the read
              // log use the same form. The log keeps the order and repeats of reads, which lets
              // tests count reloads.
              const std::string wire = CommissionService::_monthWire(m);
              monthsRead.push_back(wire);
              std::vector<CommissionEntry> out;
              for (const auto& e : entries)
                if (CommissionService::_monthWire(e.periodMonth) == wire) out.push_back(e);
              return base::Future<std::vector<CommissionEntry>>::ready(out);
            },
        .activeTechnicians =
            [this] { return base::Future<std::vector<CommissionTechnician>>::ready(techs); },
        .upsertPlan =
            [this](std::optional<std::int64_t> id, std::string name, CommissionBasis basis,
                   double rate, bool active) {
              // Logged before the failure check, so a refused save still counts as an attempt.
              upserts.push_back({id, name, basis, rate, active});
              if (writeFailure)
                return base::Future<std::optional<std::int64_t>>::failed(writeFailure);
              // A new plan's id is 100 plus the number of plans held: the first plan saved into an
              // empty list gets 100, hence keys such as "commission-plan-100" in the tests. An
              // edit keeps its id.
              const std::int64_t newId = id.value_or(100 + std::int64_t(plans.size()));
              // An edit drops the old plan and appends the new one, so the edited plan moves to
              // the end of the list. For a new id there is nothing to erase.
              std::erase_if(plans, [&](const CommissionPlan& p) { return p.id == newId; });
              plans.push_back({newId, name, basis, rate, active});
              return base::Future<std::optional<std::int64_t>>::ready(newId);
            },
        .deletePlan =
            [this](std::int64_t id) {
              deleted.push_back(id);
              std::erase_if(plans, [&](const CommissionPlan& p) { return p.id == id; });
              return write();
            },
        .addEntry =
            [this](std::string userId, CommissionPlan plan, std::int64_t cents,
                   base::DateTime month) {
              // The call is logged but no entry is added, so a recorded commission does not show
              // up in the next listEntries answer.
              added.push_back({userId, plan.id, cents, CommissionService::_monthWire(month)});
              return write();
            },
        .setStatusForPeriod =
            [this](base::DateTime month, std::string from, std::string to) {
              bulks.push_back({CommissionService::_monthWire(month), from, to});
              // Returning here leaves the entries as they were, so after a failed move the month
              // still has its old statuses.
              if (writeFailure) return write();
              // Both the month and the old status must match. Approving January's pending entries
              // leaves a pending one of February alone.
              for (auto& e : entries)
                if (CommissionService::_monthWire(e.periodMonth) ==
                        CommissionService::_monthWire(month) &&
                    e.status == from)
                  e.status = to;
              return write();
            },
    };
  }
};

// An entry dated the first of the given month of 2026. The plan and the remaining fields keep
// their defaults.
CommissionEntry entry(const char* user, std::int64_t cents, const char* status, int month) {
  return {.userId = user,
          .amountCents = cents,
          .status = status,
          .periodMonth = base::DateTime::local(2026, month, 1)};
}

// Opens the commissions route against its own Fakes. One harness should be alive at a time,
// because the services override it installs is shared by the whole process.
struct CommissionsHarness : testing::RouterHarness {
  // The months are built as local dates, so a fixed zone keeps labels and wire text the same on
  // any machine.
  base::testing::ScopedTimeZone zone{"UTC"};
  Fakes fakes;
  // The tester's clock stands at 1 January 2026.
  explicit CommissionsHarness(std::function<void(Fakes&)> seed = {}) : RouterHarness("/estimates") {
    // The app settles on another route first. The seed and the override have to be in place before
    // the commissions route opens, since the screen reads its data on opening.
    settle();
    if (seed) seed(fakes);
    CommissionsScreenServices::setForTesting(fakes.services());
    open("/commissions");
  }
  // Removes the override before the members are destroyed, so no later screen picks up lambdas
  // that point at a dead Fakes.
  ~CommissionsHarness() { CommissionsScreenServices::setForTesting(std::nullopt); }
  std::string text(const std::string& key) {
    return t.props<RawTextProps>(byKey(ValueKey(key))).text;
  }
  bool has(const std::string& key) { return t.exists(byKey(ValueKey(key))); }
  // Calls the drop-down's onChanged directly instead of opening its menu. The value is the
  // option's position as text, so "1" picks the second option.
  void choose(const std::string& key, const std::string& index) {
    t.props<DropdownProps>(descendant(byKey(ValueKey(key)), byKind("Dropdown"))).onChanged(index);
    settle();
  }
  std::string label(const std::string& key) {
    return t.props<EditableTextProps>(descendant(byKey(ValueKey(key)), byKind("EditableText")))
        .decoration.labelText;
  }
  // Reads the error from the field's decoration, which ties the message to that field and not
  // merely to the page.
  std::optional<std::string> errorUnder(const std::string& key) {
    return t.props<EditableTextProps>(descendant(byKey(ValueKey(key)), byKind("EditableText")))
        .decoration.errorText;
  }
  void plansTab() {
    t.tap(find::text("Plans"));
    settle();
  }
  // Looks at the button's enabled flag rather than tapping it, because the button stays on screen
  // when it is off.
  bool fabEnabled() {
    return t.props<ButtonProps>(descendant(byKey(ValueKey("commissions-record")), byKind("Button")))
        .enabled;
  }
};

TEST(CommissionTexts, MoneyMonthsAndRateFields) {
  EXPECT_EQ(commissionMoney(1250), "$12.50");
  EXPECT_EQ(commissionMoney(0), "$0.00");
  EXPECT_EQ(commissionMonthLabel(base::DateTime::local(2026, 3, 1)), "March 2026");
  EXPECT_EQ(commissionRateFieldText(8), "8.0");
  EXPECT_EQ(commissionRateFieldText(7.5), "7.5");
  // 0.1 has no exact binary form, so this would catch a conversion that prints all the digits of
  // the stored double.
  EXPECT_EQ(commissionRateFieldText(0.1), "0.1");
}

TEST(CommissionsScreenTest, WithoutPlansTheRecordButtonIsOffAndMonthsStepAcrossTheYear) {
  CommissionsHarness h;
  EXPECT_TRUE(h.shows("Commissions"));
  EXPECT_TRUE(h.shows("Payout run"));
  EXPECT_EQ(h.text("commissions-month"), "January 2026");
  EXPECT_EQ(h.text("commissions-owed"), "$0.00");
  EXPECT_EQ(h.text("commissions-counts"), "0 pending · 0 technician(s)");
  EXPECT_TRUE(h.has("commissions-empty"));
  EXPECT_FALSE(h.has("commissions-approve-all"));
  EXPECT_FALSE(h.has("commissions-mark-paid"));
  EXPECT_FALSE(h.fabEnabled());

  // One step back from January has to change the year as well as the month. The two steps forward
  // then cross the year's end the other way.
  h.tapKey("commissions-prev-month");
  EXPECT_EQ(h.text("commissions-month"), "December 2025");
  h.tapKey("commissions-next-month");
  h.tapKey("commissions-next-month");
  EXPECT_EQ(h.text("commissions-month"), "February 2026");
  // One read for opening the screen and one for each of the three steps. January appears twice
  // because coming back to a month reads it again.
  EXPECT_EQ(h.fakes.monthsRead,
            (std::vector<std::string>{"2026-01-01", "2025-12-01", "2026-01-01", "2026-02-01"}));

  h.tapKey("commissions-refresh");
  EXPECT_EQ(h.fakes.monthsRead.back(), "2026-02-01") << "the month shown, read again";
  EXPECT_EQ(h.fakes.monthsRead.size(), 5u);

  h.plansTab();
  EXPECT_TRUE(h.has("commissions-no-plans"));
}

TEST(CommissionsScreenTest, ThePlanDialogSavesNewAndEditedPlansAndABlankNameIsRefused) {
  CommissionsHarness h;
  h.plansTab();
  h.tapKey("commissions-new-plan");
  EXPECT_TRUE(h.shows("New plan"));
  EXPECT_EQ(h.label("plan-rate"), "Percent (e.g. 8)");
  // The spaces around the name and the rate are deliberate: the saved values below must come out
  // trimmed.
  h.type("plan-name", "  Spiff ");
  h.choose("plan-basis", "2");  // Flat per job
  EXPECT_EQ(h.label("plan-rate"), "Dollars per job") << "the label follows the basis at once";
  h.type("plan-rate", " 50 ");
  h.tapKey("plan-save");
  ASSERT_EQ(h.fakes.upserts.size(), 1u);
  const Upsert& u = h.fakes.upserts[0];
  EXPECT_EQ(u.id, std::nullopt);
  EXPECT_EQ(u.name, "Spiff");
  EXPECT_EQ(u.basis, CommissionBasis::flatPerJob);
  EXPECT_EQ(u.rate, 50);
  EXPECT_TRUE(u.active);
  // The list writes a whole rate without decimals, "$50", while the editor below shows the same
  // rate as "50.0".
  EXPECT_EQ(h.text("commission-plan-line-100"), "Flat per job · $50 / job");
  EXPECT_TRUE(h.fabEnabled());

  h.tapKey("commission-plan-100");
  EXPECT_TRUE(h.shows("Edit plan"));
  EXPECT_EQ(h.field("plan-rate"), "50.0");
  h.choose("plan-basis", "0");
  h.type("plan-rate", "7.5");
  // The plan was saved as active, so one tap switches it off.
  h.tapKey("plan-active");
  h.tapKey("plan-save");
  ASSERT_EQ(h.fakes.upserts.size(), 2u);
  // The edit must send the plan's own id. An empty one would make the fake add a second plan
  // instead of replacing the first.
  EXPECT_EQ(h.fakes.upserts[1].id, 100);
  EXPECT_FALSE(h.fakes.upserts[1].active);
  EXPECT_EQ(h.text("commission-plan-line-100"), "% of revenue · 7.50% · inactive");

  // A blank name used to close the dialog without a word.
  h.tapKey("commissions-new-plan");
  // Spaces alone count as blank, since the name is trimmed. The rate typed next is valid, so the
  // name is the sole reason for the refusal.
  h.type("plan-name", "   ");
  h.type("plan-rate", "8");
  h.tapKey("plan-save");
  EXPECT_TRUE(h.has("plan-save")) << "the dialog stays";
  EXPECT_EQ(h.errorUnder("plan-name"), "This field is required.");
  EXPECT_EQ(h.fakes.upserts.size(), 2u) << "and nothing is saved";
  // The refused dialog is still open and has to be closed before the plan's menu can be used.
  h.tapKey("plan-cancel");

  h.tapKey("commission-plan-menu-100");
  h.t.tap(text("Delete"));
  h.settle();
  EXPECT_TRUE(h.shows("Delete Spiff?"));
  h.tapKey("plan-delete-confirm");
  EXPECT_EQ(h.fakes.deleted, (std::vector<std::int64_t>{100}));
  EXPECT_TRUE(h.has("commissions-no-plans"));
}

TEST(CommissionsScreenTest, ThePayoutRunAsksBeforeEachBulkMoveAndPaysAFullyApprovedMonth) {
  CommissionsHarness h([](Fakes& f) {
    f.techs = {{"u-ann", "Ann Lee"}, {"u-bo", "Bo Diaz"}};
    // Owed is pending plus approved of January: $10.00 + $50.00 = $60.00. The paid $2.50, the void
    // $7.00 and February's $9.99 stay out of it.
    f.entries = {entry("u-ann", 1000, "pending", 1), entry("u-bo", 5000, "approved", 1),
                 entry("u-ann", 250, "paid", 1), entry("u-cy", 700, "void", 1),
                 entry("u-bo", 999, "pending", 2)};
  });
  EXPECT_EQ(h.text("commissions-owed"), "$60.00");
  // The void entry's user still counts as a technician, which makes three although two are in the
  // list.
  EXPECT_EQ(h.text("commissions-counts"), "1 pending · 3 technician(s)");
  EXPECT_TRUE(h.shows("Bo Diaz"));
  EXPECT_TRUE(h.shows("Pending $10.00 · Approved $0.00 · Paid $2.50"));
  EXPECT_TRUE(h.shows("Technician")) << "an id with no technician";
  // This is the row of "u-cy": a void entry belongs to none of the three sums, so they are all
  // zero.
  EXPECT_TRUE(h.shows("Pending $0.00 · Approved $0.00 · Paid $0.00"));

  h.tapKey("commissions-approve-all");
  EXPECT_TRUE(h.shows("Approve all pending?"));
  h.tapKey("bulk-cancel");
  EXPECT_TRUE(h.fakes.bulks.empty()) << "cancelled: nothing changes";
  h.tapKey("commissions-approve-all");
  h.tapKey("bulk-confirm");
  ASSERT_EQ(h.fakes.bulks.size(), 1u);
  EXPECT_EQ(h.fakes.bulks[0].from, "pending");
  EXPECT_EQ(h.fakes.bulks[0].to, "approved");
  EXPECT_EQ(h.fakes.bulks[0].month, "2026-01-01");

  // Nothing pending now, all approved: paying is still offered.
  EXPECT_FALSE(h.has("commissions-approve-all"));
  ASSERT_TRUE(h.has("commissions-mark-paid"));
  h.tapKey("commissions-mark-paid");
  EXPECT_TRUE(h.shows("Mark approved as paid?"));
  h.tapKey("bulk-confirm");
  ASSERT_EQ(h.fakes.bulks.size(), 2u);
  EXPECT_EQ(h.fakes.bulks[1].to, "paid");
  // Ann's $10.00 went from pending to approved to paid and joins her earlier $2.50, giving $12.50.
  // Bo's $50.00 was approved from the start, so nothing is owed any more.
  EXPECT_EQ(h.text("commissions-owed"), "$0.00");
  EXPECT_FALSE(h.has("commissions-mark-paid"));
  EXPECT_TRUE(h.shows("Pending $0.00 · Approved $0.00 · Paid $12.50"));
  EXPECT_TRUE(h.shows("Pending $0.00 · Approved $0.00 · Paid $50.00"));
}

TEST(CommissionsScreenTest, AFailedBulkMoveShowsItsError) {
  CommissionsHarness h([](Fakes& f) {
    f.entries = {entry("u-ann", 1000, "pending", 1)};
    f.writeFailure = std::make_exception_ptr(
        std::runtime_error("Only owners and admins can change commission status."));
  });
  // Counted after opening, so the reads of the first load do not hide a reload caused by the
  // failed move.
  const auto reads = h.fakes.monthsRead.size();
  h.tapKey("commissions-approve-all");
  h.tapKey("bulk-confirm");
  EXPECT_EQ(h.t.snackBarText(),
            "Could not change commission: Only owners and admins can change commission status.");
  EXPECT_EQ(h.fakes.monthsRead.size(), reads) << "no reload after a failed write";
  EXPECT_TRUE(h.has("commissions-approve-all"));
}

TEST(CommissionsScreenTest, RecordingCommissionUsesTheMonthShownAndTheChosenPlan) {
  CommissionsHarness h([](Fakes& f) {
    // The technician without a user id is left out of the form's choices, so position 0 is Ann and
    // position 1 is Bo.
    f.techs = {{std::nullopt, "No Login"}, {"u-ann", "Ann Lee"}, {"u-bo", "Bo Diaz"}};
    f.plans = {{.id = 1, .name = "Standard", .basis = CommissionBasis::percentRevenue, .rate = 8},
               {.id = 2,
                .name = "Spiff",
                .basis = CommissionBasis::flatPerJob,
                .rate = 40,
                .isActive = false}};
  });
  // Moves off the clock's month, so that a form using today's date instead of the month shown
  // would fail the last check.
  h.tapKey("commissions-prev-month");
  h.tapKey("commissions-record");
  EXPECT_TRUE(h.shows("Record commission"));
  EXPECT_TRUE(h.shows("Ann Lee")) << "the first linked technician is chosen";
  EXPECT_TRUE(h.shows("Standard (8%)"));
  EXPECT_TRUE(h.has("record-amount"));
  h.choose("record-plan", "1");
  EXPECT_TRUE(h.shows("A flat spiff pays the plan amount per job."))
      << "an inactive plan is offered";
  EXPECT_FALSE(h.has("record-amount"));
  // Going back to the percent plan brings the amount field back, which the typing below needs.
  h.choose("record-plan", "0");
  h.choose("record-tech", "1");
  h.type("record-amount", " 123.455 ");
  h.tapKey("record-submit");
  ASSERT_EQ(h.fakes.added.size(), 1u);
  EXPECT_EQ(h.fakes.added[0].userId, "u-bo");
  EXPECT_EQ(h.fakes.added[0].planId, 1);
  // $123.455 is 12345.5 cents, and the half cent rounds up to 12346.
  EXPECT_EQ(h.fakes.added[0].basisCents, 12346);
  EXPECT_EQ(h.fakes.added[0].month, "2025-12-01") << "the month shown, not this one";
}

// The finance forms' number fields, each given "ten", "-1", "0" and nothing.
TEST(CommissionsScreenTest, TheFinanceFormsStoreANumberAsTypedOrRefuseItUnderItsField) {
  // Lives outside the lambdas because the sweep works on a tester reference that points into the
  // current harness.
  std::unique_ptr<CommissionsHarness> h;
  const auto planDialog = [&](const char* basis) -> WidgetTester& {
    // The old harness must go before the new one is built. Assigning directly would construct the
    // new one first, and the old destructor would then clear the override the new one had just
    // installed.
    h.reset();
    h = std::make_unique<CommissionsHarness>();
    h->plansTab();
    h->tapKey("commissions-new-plan");
    h->type("plan-name", "Standard");
    h->choose("plan-basis", basis);
    return h->t;
  };
  // A plan of the basis at that index of the drop-down, its rate field so labelled.
  const auto planForm = [&](std::string name, std::string rate, std::string basis) {
    // The open lambda copies the basis, since planForm's parameters are gone by the time the sweep
    // calls it. The harness and planDialog are captured by reference and outlive the sweep.
    return ui::testing::SweepScreen{
        .name = std::move(name),
        .fields = {std::move(rate)},
        .open = [&, basis]() -> WidgetTester& { return planDialog(basis.c_str()); },
        .save = [&](WidgetTester&) { h->tapKey("plan-save"); },
        .saved = [&](const std::string&) -> std::optional<ui::testing::SavedNumber> {
          // No logged save means the form refused the input. Each opening starts with fresh Fakes,
          // so the first save is the one from this input.
          if (h->fakes.upserts.empty()) return std::nullopt;
          return ui::testing::SavedNumber{h->fakes.upserts.front().rate};
        }};
  };
  const auto percentPlan = planForm("percent plan", "Percent (e.g. 8)", "0");
  const auto flatPlan = planForm("flat plan", "Dollars per job", "2");
  const ui::testing::SweepScreen record{
      .name = "record commission",
      .fields = {"Job revenue or profit ($)"},
      .open =
          [&]() -> WidgetTester& {
            h.reset();
            h = std::make_unique<CommissionsHarness>([](Fakes& f) {
              f.techs = {{"u-ann", "Ann Lee"}};
              f.plans = {{.id = 1, .name = "Standard", .rate = 8}};
            });
            h->tapKey("commissions-record");
            return h->t;
          },
      .save = [&](WidgetTester&) { h->tapKey("record-submit"); },
      .saved = [&](const std::string&) -> std::optional<ui::testing::SavedNumber> {
        if (h->fakes.added.empty()) return std::nullopt;
        // The screen sends cents while the sweep compares with the number typed, so 1234 is turned
        // back into 12.34.
        return ui::testing::SavedNumber{h->fakes.added.front().basisCents / 100.0};
      }};
  for (const auto* form : {&percentPlan, &flatPlan, &record})
    EXPECT_EQ(ui::testing::sweepProblems(ui::testing::sweepNumberFields(*form)),
              std::vector<std::string>{})
        << form->name;
}

TEST(CommissionsScreenTest, RecordingWithoutLinkedTechniciansSaysSo) {
  CommissionsHarness h([](Fakes& f) {
    // A missing id and an empty one both count as not linked, so neither technician can be chosen.
    f.techs = {{std::nullopt, "No Login"}, {"", "Empty"}};
    f.plans = {{.id = 1, .name = "Standard", .rate = 8}};
  });
  h.tapKey("commissions-record");
  EXPECT_EQ(h.t.snackBarText(), "Add technicians with linked user accounts first.");
  // Finding the title text alone does not fail this. It fails when the form's submit button is
  // there too.
  EXPECT_FALSE(h.shows("Record commission") && h.has("record-submit"));
}

// Pictures of the payout run, the plans and the plan editor in both themes, painted by the
// engine's layout for a developer to look at (BALTRUNE_SHOTS_DIR, else a temporary folder).
TEST(CommissionsScreenTest, PicturesOfThePayoutRunAndThePlans) {
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  // An empty variable is treated like an unset one, so the pictures do not end up in the root
  // folder.
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    CommissionsHarness h([](Fakes& f) {
      f.techs = {{"u-ann", "Ann Lee"}, {"u-bo", "Bo Diaz"}};
      f.plans = {{.id = 1, .name = "Standard", .rate = 8},
                 {.id = 2,
                  .name = "Spiff",
                  .basis = CommissionBasis::flatPerJob,
                  .rate = 50,
                  .isActive = false}};
      f.entries = {entry("u-ann", 98800, "pending", 1), entry("u-bo", 45000, "approved", 1),
                   entry("u-ann", 12500, "paid", 1)};
    });
    // Theme and size change after the screen is open, so it must settle again before it is
    // painted.
    h.t.setBrightness(b);
    h.t.setWindowSize({900, 700});
    h.settle();
    auto& tree = EngineLayout::of(h.t.binding())->tree();
    // Checks that the file was written. The picture itself is not compared with anything.
    EXPECT_TRUE(tree.writePng(folder + "/commissions-payout-" + name + ".png"));
    h.plansTab();
    EXPECT_TRUE(tree.writePng(folder + "/commissions-plans-" + name + ".png"));
    h.tapKey("commission-plan-1");
    EXPECT_TRUE(tree.writePng(folder + "/commissions-plan-editor-" + name + ".png"));
  }
}

}  // namespace
}  // namespace app
