// The host-vehicle defaults screen: what an admin sees and saves, and what a technician sees.
#include "app/admin/host_vehicle_policy_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "app/services/identity/auth_service.h"
#include "engine/testing/form_sweep.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

struct Harness {
  HostVehiclePolicy stored;
  std::vector<HostVehiclePolicy> saved;
  bool refuse = false;
  WidgetTester t;

  explicit Harness(const std::string& role) {
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = role});
    t.setWindowSize({900, 1400});
    t.pumpWidget(App({.home = make<HostVehiclePolicyScreen>(HostVehiclePolicyActions{
                          .load = [this] { return base::Future<HostVehiclePolicy>::ready(stored); },
                          .save = [this](HostVehiclePolicy p) -> base::Future<HostVehiclePolicy> {
                            if (refuse) throw std::runtime_error("permission denied");
                            saved.push_back(p);
                            co_return p;
                          }})}));
  }
  ~Harness() { AuthService::instance().setOrganizationContext(std::nullopt); }
  std::string field(const char* key) {
    return t.props<EditableTextProps>(byKey(ValueKey(key))).text;
  }
  void save() {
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
  EXPECT_EQ(h.field("host-policy-disclaimer").rfind("If the customer supplies the chassis", 0), 0u);
  h.save();
  ASSERT_EQ(h.saved.size(), 1u);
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
    if (c.shownMode == HostPrepChargeMode::fixed)
      EXPECT_EQ(h.field("host-policy-amount"), c.amountText);
    h.save();
    ASSERT_EQ(h.saved.size(), 1u);
    EXPECT_EQ(h.saved[0].prepChargeMode, c.shownMode);
    EXPECT_EQ(h.saved[0].allowCustomerSupplied, c.stored.allowCustomerSupplied);
  }
}

// A lone "." used to be stored as no amount, and letters never reached the field; both are
// refused under it now, the form keeping what was typed.
TEST(HostVehiclePolicyScreenTest, BlankSavesAsNoneUnreadableIsRefusedAndARefusalIsShown) {
  Harness h("admin");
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
  EXPECT_TRUE(h.saved.empty());
  EXPECT_TRUE(h.t.exists(text("Enter a number.")));
  EXPECT_EQ(h.field("host-policy-amount"), ".");

  h.t.enterText(byKey(ValueKey("host-policy-amount")), "");
  h.save();
  ASSERT_EQ(h.saved.size(), 1u);
  EXPECT_EQ(h.saved[0].disclaimer, std::nullopt);
  EXPECT_EQ(h.saved[0].prepChargeAmount, std::nullopt);

  h.t.pump(std::chrono::seconds(5));
  h.t.pumpAndSettle();
  h.refuse = true;
  h.t.enterText(byKey(ValueKey("host-policy-amount")), "12.5");
  h.save();
  EXPECT_EQ(h.t.snackBarText(), "permission denied");
  EXPECT_EQ(h.field("host-policy-amount"), "12.5");  // the form keeps what was typed
  EXPECT_TRUE(h.t.exists(text("Save defaults")));
}

// The admin area's number fields, swept: each stores what was typed or refuses it under itself.
TEST(HostVehiclePolicyScreenTest, TheAdminFormsStoreANumberAsTypedOrRefuseItUnderItsField) {
  std::unique_ptr<Harness> h;
  const ui::testing::SweepScreen policy{
      .name = "host vehicle defaults",
      .fields = {"Default prep amount"},
      .open =
          [&]() -> WidgetTester& {
        h.reset();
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
        if (h->saved.empty()) return std::nullopt;
        return ui::testing::SavedNumber{h->saved.back().prepChargeAmount};
      }};
  for (const auto* form : {&policy})
    EXPECT_EQ(ui::testing::sweepProblems(ui::testing::sweepNumberFields(*form)),
              std::vector<std::string>{})
        << form->name;
}

}  // namespace
}  // namespace app
