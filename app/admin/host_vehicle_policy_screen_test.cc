// The host-vehicle defaults screen: what an admin sees and saves, and what a technician sees.
#include "app/admin/host_vehicle_policy_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>

#include "app/admin/booking_availability_screen.h"
#include "app/admin/time_adjustments_screen.h"
#include "app/services/identity/auth_service.h"
#include "app/services/time_adjustments/time_adjustment_service.h"
#include "engine/testing/form_sweep.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

// Shows the screen for one role with an in-memory policy. The constructor already pumps a screen,
// which loads `stored` before a test can set it; tests that need other values set it and pump a
// second screen under a new key. `t` comes last among the members, so it is destroyed first, while
// `stored` and `saved`, which the screen's actions use, still exist.
struct Harness {
  HostVehiclePolicy stored;
  std::vector<HostVehiclePolicy> saved;
  bool refuse = false;
  WidgetTester t;

  explicit Harness(const std::string& role) {
    // The role has to be in place before the first build, which reads it to choose between form
    // and refusal.
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = role});
    t.setWindowSize({900, 1400});
    t.pumpWidget(App({.home = make<HostVehiclePolicyScreen>(HostVehiclePolicyActions{
                          .load = [this] { return base::Future<HostVehiclePolicy>::ready(stored); },
                          .save = [this](HostVehiclePolicy p) -> base::Future<HostVehiclePolicy> {
                            // Thrown inside a coroutine, it reaches the screen as a failed future
                            // and ends up as the snack bar text.
                            if (refuse) throw std::runtime_error("permission denied");
                            saved.push_back(p);
                            co_return p;
                          }})}));
  }
  // AuthService is shared by the whole process, so the role must not leak into the next test.
  ~Harness() { AuthService::instance().setOrganizationContext(std::nullopt); }
  std::string field(const char* key) {
    return t.props<EditableTextProps>(byKey(ValueKey(key))).text;
  }
  void save() {
    // The button is the last item of a scrolling list and may lie outside the window; settling
    // then lets the save and its message finish.
    t.ensureVisible(byKey(ValueKey("host-policy-save")));
    t.tap(byKey(ValueKey("host-policy-save")));
    t.pumpAndSettle();
  }
};

TEST(HostVehiclePolicyScreenTest, ATechnicianSeesOnlyTheRefusal) {
  Harness h("technician");
  h.t.pumpAndSettle();
  EXPECT_TRUE(h.t.exists(text("Chassis & tractor quotes")));
  EXPECT_TRUE(h.t.exists(text("Admin access required.")));
  EXPECT_FALSE(h.t.exists(byKey(ValueKey("host-policy-save"))));
  // The back button is absent as well, since the refusal puts an empty box in its place.
  EXPECT_FALSE(h.t.exists(byKey(ValueKey("host-policy-back"))));
}

TEST(HostVehiclePolicyScreenTest, AnOrganizationWithoutDefaultsStartsEmpty) {
  Harness h("admin");
  h.t.pumpAndSettle();
  EXPECT_EQ(h.field("host-policy-disclaimer"), "");
  EXPECT_TRUE(h.t.exists(text("No prep charge")));
  EXPECT_FALSE(h.t.exists(byKey(ValueKey("host-policy-amount"))));
  h.t.tap(byKey(ValueKey("host-policy-suggested")));
  h.t.pumpAndSettle();
  // rfind with position 0 can match only at the start, so this is a starts-with check that leaves
  // the rest of the wording free.
  EXPECT_EQ(h.field("host-policy-disclaimer").rfind("If the customer supplies the chassis", 0), 0u);
  h.save();
  ASSERT_EQ(h.saved.size(), 1u);
  // The switch was not touched: the value is the one an empty HostVehiclePolicy carries.
  EXPECT_TRUE(h.saved[0].allowCustomerSupplied);
  EXPECT_EQ(h.t.snackBarText(), "Chassis / tractor defaults saved.");
}

TEST(HostVehiclePolicyScreenTest, StoredValuesLoadAndSaveAsTheFormHoldsThem) {
  struct Case {
    const char* what;
    HostVehiclePolicy stored;
    HostPrepChargeMode shownMode;
    const char* amountText;
  } cases[] = {
      {"inherit shows as none",
       {"Late", HostPrepChargeMode::inherit, std::nullopt, true},
       HostPrepChargeMode::none,
       ""},
      {"an amount with two decimals",
       {std::nullopt, HostPrepChargeMode::fixed, 350.0, false},
       HostPrepChargeMode::fixed,
       "350.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h("owner");
    h.stored = c.stored;
    // The harness has loaded a default policy by now. The new key makes a new state, whose
    // initState() calls load again; under the old one the first state and its values would stay.
    h.t.pumpWidget(
        App({.home = make<HostVehiclePolicyScreen>(
                 HostVehiclePolicyActions{
                     .load = [&h] { return base::Future<HostVehiclePolicy>::ready(h.stored); },
                     .save = [&h](HostVehiclePolicy p) -> base::Future<HostVehiclePolicy> {
                       h.saved.push_back(p);
                       co_return p;
                     }},
                 ValueKey(c.what))}));
    h.t.pumpAndSettle();
    EXPECT_EQ(h.field("host-policy-disclaimer"), c.stored.disclaimer.value_or(""));
    // In the other modes the field is not built and has no props to read.
    if (c.shownMode == HostPrepChargeMode::fixed)
      EXPECT_EQ(h.field("host-policy-amount"), c.amountText);
    h.save();
    ASSERT_EQ(h.saved.size(), 1u);
    // Compared with the shown mode, not the stored one: a stored inherit is saved as none.
    EXPECT_EQ(h.saved[0].prepChargeMode, c.shownMode);
    EXPECT_EQ(h.saved[0].allowCustomerSupplied, c.stored.allowCustomerSupplied);
  }
}

// A lone "." used to be stored as no amount, and letters never reached the field; both are
// refused under it now, the form keeping what was typed.
TEST(HostVehiclePolicyScreenTest, BlankSavesAsNoneUnreadableIsRefusedAndARefusalIsShown) {
  Harness h("admin");
  // Fixed mode, so that the amount field is there to type into.
  h.stored = {std::nullopt, HostPrepChargeMode::fixed, std::nullopt, true};
  h.t.pumpWidget(
      App({.home = make<HostVehiclePolicyScreen>(
               HostVehiclePolicyActions{
                   .load = [&h] { return base::Future<HostVehiclePolicy>::ready(h.stored); },
                   .save = [&h](HostVehiclePolicy p) -> base::Future<HostVehiclePolicy> {
                     if (h.refuse) throw std::runtime_error("permission denied");
                     h.saved.push_back(p);
                     co_return p;
                   }},
               ValueKey("second"))}));
  h.t.pumpAndSettle();
  h.t.enterText(byKey(ValueKey("host-policy-disclaimer")), "   ");
  h.t.enterText(byKey(ValueKey("host-policy-amount")), ".");
  h.save();
  // validate() refuses "." and _save() returns before it calls the save action.
  EXPECT_TRUE(h.saved.empty());
  EXPECT_TRUE(h.t.exists(text("Enter a number.")));
  EXPECT_EQ(h.field("host-policy-amount"), ".");

  // An empty amount is valid, unlike ".", and the three blanks in the disclaimer are trimmed to
  // nothing, so both are saved as nullopt.
  h.t.enterText(byKey(ValueKey("host-policy-amount")), "");
  h.save();
  ASSERT_EQ(h.saved.size(), 1u);
  EXPECT_EQ(h.saved[0].disclaimer, std::nullopt);
  EXPECT_EQ(h.saved[0].prepChargeAmount, std::nullopt);

  // The success message stays for four seconds; it has to be gone before the refusal's message is
  // read.
  h.t.pump(std::chrono::seconds(5));
  h.t.pumpAndSettle();
  h.refuse = true;
  h.t.enterText(byKey(ValueKey("host-policy-amount")), "12.5");
  h.save();
  EXPECT_EQ(h.t.snackBarText(), "permission denied");
  EXPECT_EQ(h.field("host-policy-amount"), "12.5");  // the form keeps what was typed
  // The label is back from "Saving…", so the form can be used again after a refusal.
  EXPECT_TRUE(h.t.exists(text("Save defaults")));
}

// What the time adjustments screen submits, kept for the sweep.
class SubmittedDurations : public TimeAdjustmentService {
 public:
  base::Future<std::optional<std::string>> submitSessionDurationChange(
      std::string, std::int64_t newMs, std::int64_t, std::string, std::string) override {
    // Milliseconds, as the screen converts them from the hours typed.
    newMs_.push_back(newMs);
    co_return std::nullopt;
  }
  base::Future<std::vector<base::Json>> listRequests() override {
    co_return std::vector<base::Json>{};
  }
  std::vector<std::int64_t> newMs_;
};

// The booking rules, stored in memory for the sweep.
struct BookingRulesStore {
  std::vector<BookingSettings> saved;
  // Only saving touches the store. The loads answer with defaults and empty lists, so each opening
  // of the form starts from the same values.
  BookingAvailabilityActions actions() {
    return {.loadSettings = []() -> base::Future<std::optional<BookingSettings>> {
              co_return BookingSettings{};
            },
            .saveSettings = [this](BookingSettings s) -> base::Future<void> {
              saved.push_back(std::move(s));
              co_return;
            },
            .listRules = []() -> base::Future<std::vector<BookingAvailabilityRule>> {
              co_return std::vector<BookingAvailabilityRule>{};
            },
            .listTimeOff = []() -> base::Future<std::vector<BookingTimeOff>> {
              co_return std::vector<BookingTimeOff>{};
            },
            .previewSlots = [](base::DateTime,
                               base::DateTime) -> base::Future<std::vector<BookingSlot>> {
              co_return std::vector<BookingSlot>{};
            }};
  }
};

// The admin area's number fields, swept: each stores what was typed or refuses it under itself.
TEST(HostVehiclePolicyScreenTest, TheAdminFormsStoreANumberAsTypedOrRefuseItUnderItsField) {
  // One tester lives at a time: each form's open drops the others'.
  std::unique_ptr<Harness> h;
  // For the two forms that need no Harness; the policy form uses the tester inside h.
  std::unique_ptr<WidgetTester> screen;
  const ui::testing::SweepScreen policy{
      .name = "host vehicle defaults",
      .fields = {"Default prep amount"},
      .open =
          [&]() -> WidgetTester& {
        // Reset before the new Harness is built, and not left to the assignment: that would run
        // the old destructor after the new constructor and wipe the role just set, leaving the
        // refusal in place of the form.
        h.reset();
        screen.reset();
        h = std::make_unique<Harness>("admin");
        h->stored = {std::nullopt, HostPrepChargeMode::fixed, std::nullopt, true};
        h->t.pumpWidget(App({.home = make<HostVehiclePolicyScreen>(
                                 HostVehiclePolicyActions{
                                     .load =
                                         [&] {
                                           return base::Future<HostVehiclePolicy>::ready(
                                               h->stored);
                                         },
                                     .save = [&](HostVehiclePolicy p)
                                         -> base::Future<HostVehiclePolicy> {
                                       h->saved.push_back(p);
                                       co_return p;
                                     }},
                                 ValueKey("swept"))}));
        h->t.pumpAndSettle();
        return h->t;
      },
      .save = [&](WidgetTester&) { h->save(); },
      .saved = [&](const std::string&) -> std::optional<ui::testing::SavedNumber> {
        // Nothing saved means the input was refused. That differs from a SavedNumber with an empty
        // amount, which is a save without a number.
        if (h->saved.empty()) return std::nullopt;
        return ui::testing::SavedNumber{h->saved.back().prepChargeAmount};
      }};

  SubmittedDurations durations;
  const ui::testing::SweepScreen adjustment{
      .name = "time adjustment",
      .fields = {"New duration (hours)"},
      .open =
          [&]() -> WidgetTester& {
        // Durations from the previous value swept would otherwise pass for a save of this one.
        durations.newMs_.clear();
        h.reset();
        screen.reset();
        screen = std::make_unique<WidgetTester>();
        // The session is given as 7'200'000 ms, which is 2 hours.
        screen->pumpWidget(App({.home = make<TimeAdjustmentsScreen>(
                                    std::optional<std::string>("s1"),
                                    std::optional<std::string>("JOB-9"),
                                    std::optional<std::int64_t>(7'200'000), &durations,
                                    [] { return true; })}));
        screen->pumpAndSettle();
        return *screen;
      },
      .save =
          [](WidgetTester& t) {
            t.tap(byKey(ValueKey("time-adjust-submit")));
            t.pumpAndSettle();
          },
      .saved = [&](const std::string&) -> std::optional<ui::testing::SavedNumber> {
        if (durations.newMs_.empty()) return std::nullopt;
        // Back to hours, the unit of the field: 5'400'000 ms gives 1.5. The cast comes first, as
        // integer division would give 1.
        return ui::testing::SavedNumber{static_cast<double>(durations.newMs_.back()) / 3'600'000};
      }};

  BookingRulesStore booking;
  // One table for both directions: the labels become the fields to sweep, and the member pointers
  // find the setting that belongs to a label in what was saved.
  const std::pair<const char*, std::int64_t BookingSettings::*> bookingFields[] = {
      {"Appointment length (minutes)", &BookingSettings::defaultDurationMinutes},
      {"Start times every (minutes)", &BookingSettings::slotMinutes},
      {"Travel buffer (minutes)", &BookingSettings::bufferMinutes},
      {"Shortest notice (hours)", &BookingSettings::leadHours},
      {"Book up to (days ahead)", &BookingSettings::horizonDays},
      {"Most bookings per day (0 = no limit)", &BookingSettings::maxPerDay},
      {"Jobs at the same time", &BookingSettings::concurrentJobs}};
  ui::testing::SweepScreen rules{
      .name = "booking rules",
      .open =
          [&]() -> WidgetTester& {
        booking.saved.clear();
        h.reset();
        screen.reset();
        screen = std::make_unique<WidgetTester>(TesterOptions{.size = {900, 3000}});
        screen->pumpWidget(
            App({.home = make<BookingAvailabilityScreen>(booking.actions())}));
        screen->pumpAndSettle();
        return *screen;
      },
      .save =
          [](WidgetTester& t) {
            t.ensureVisible(byKey(ValueKey("booking-save")));
            t.tap(byKey(ValueKey("booking-save")));
            t.pumpAndSettle();
          },
      .saved = [&](const std::string& label) -> std::optional<ui::testing::SavedNumber> {
        if (booking.saved.empty()) return std::nullopt;
        // The form saves its settings together, so the label picks the one under test from the
        // last save.
        for (const auto& [name, setting] : bookingFields)
          if (label == name)
            return ui::testing::SavedNumber{static_cast<double>(booking.saved.back().*setting)};
        return std::nullopt;
      }};
  for (const auto& [name, setting] : bookingFields) rules.fields.push_back(name);

  // `rules` is not const because its fields are added afterwards; as_const gives the braced list
  // three pointers of one type, without which it would not compile. A failure prints the form's
  // name and its problems.
  for (const ui::testing::SweepScreen* form : {&policy, &adjustment, &std::as_const(rules)})
    EXPECT_EQ(ui::testing::sweepProblems(ui::testing::sweepNumberFields(*form)),
              std::vector<std::string>{})
        << form->name;
}

}  // namespace
}  // namespace app
