// The workflow settings screen headless over settings held in memory and a fake Wi-Fi reader:
// stored amounts shown exactly, unreadable numbers falling back on save, network names added
// typed and from the current network, the shipping chips, and who may see the form.
#include "app/admin/settings/workflow_settings_screen.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "app/services/foundation/network_access_service.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using Texts = std::vector<std::string>;

// Gives the three outcomes a reader can have: a name, no name, or an exception. currentSsid() is
// not a coroutine, so the exception leaves the call itself and does not travel inside the future.
class FakeWifi : public net::WifiNameReader {
 public:
  std::optional<std::string> ssid;
  bool fails = false;
  base::Future<std::optional<std::string>> currentSsid() override {
    if (fails) throw std::runtime_error("no permission");
    return base::Future<std::optional<std::string>>::ready(ssid);
  }
};

// The action lambdas capture the fixture and read its members on each call, so a test can change
// stored_, loadError_ or canManage_ between two taps and the screen meets the new value.
class WorkflowSettingsScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wifi_ = std::make_shared<FakeWifi>();
    NetworkAccessService::instance().setWifiReader(wifi_);
    // 49.99 differs from the fallback of 50, so a save that lost the stored amount would show up
    // in the comparison.
    stored_ =
        OrgWorkflowSettings{}.copyWith({.reimbursementAutoApproveUnderUsd = *Money::parse("49.99"),
                                        .allowedWifiSsids = Texts{"Yard"}});
  }
  // The service is a singleton that outlives the test, so a fresh reader replaces the one this
  // test may have set to fail.
  void TearDown() override {
    NetworkAccessService::instance().setWifiReader(std::make_shared<FakeWifi>());
  }

  WorkflowSettingsActions actions() {
    return {.load = [this]() -> base::Future<OrgWorkflowSettings> {
              // This lambda is a coroutine, so the exception is delivered through the future and
              // surfaces at the screen's co_await.
              if (loadError_) throw std::runtime_error(*loadError_);
              co_return stored_;
            },
            .save = [this](OrgWorkflowSettings s) -> base::Future<std::optional<std::string>> {
              // A refused save returns before recording, so saved_ holds accepted records only.
              if (saveError_) co_return saveError_;
              saved_.push_back(s);
              co_return std::nullopt;
            },
            .canManage = [this] { return canManage_; }};
  }
  // Settling lets the load finish, so tests start from the filled form, the error view or the
  // refusal.
  void open(WidgetTester& t) {
    t.pumpWidget(App({.home = make<WorkflowSettingsScreen>(actions())}));
    t.pumpAndSettle();
  }
  static std::string fieldText(WidgetTester& t, const std::string& key) {
    return t.props<EditableTextProps>(find::byKey(ValueKey(key))).text;
  }
  // Scrolls the field into view before entering text. No frame is settled here; the later tap()
  // does that.
  static void type(WidgetTester& t, const std::string& key, const std::string& text) {
    Finder f = find::byKey(ValueKey(key));
    t.ensureVisible(f);
    t.enterText(f, text);
  }
  static void tap(WidgetTester& t, const std::string& key) {
    Finder f = find::byKey(ValueKey(key));
    t.ensureVisible(f);
    t.tap(f);
    t.pumpAndSettle();
  }
  // Joins the text of all snack bars in the tree and returns an empty string when there is none. A
  // bar left over from an earlier step would add its words to the result.
  static std::string snackText(WidgetTester& t) {
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }
  // Moves time on by five seconds and then settles, so the notice is gone before the test
  // continues with the form.
  static void waitOutSnackBar(WidgetTester& t) {
    t.pump(std::chrono::seconds(5));
    t.pumpAndSettle();
  }
  void save(WidgetTester& t) { tap(t, "workflow-save"); }

  std::shared_ptr<FakeWifi> wifi_;
  OrgWorkflowSettings stored_;
  std::optional<std::string> loadError_, saveError_;
  bool canManage_ = true;
  std::vector<OrgWorkflowSettings> saved_;
};

TEST_F(WorkflowSettingsScreenTest, AnUntouchedSaveKeepsTheStoredAmounts) {
  WidgetTester t({.size = {900, 1600}});
  open(t);
  EXPECT_EQ(fieldText(t, "workflow-auto-under"), "49.99");
  EXPECT_EQ(fieldText(t, "workflow-manager-limit"), "200");
  EXPECT_EQ(fieldText(t, "workflow-minutes"), "15");
  save(t);
  ASSERT_EQ(saved_.size(), 1u);
  // Compares whole records, so this also covers the switches, the shipping fields and the "Yard"
  // network, not just the amounts shown above.
  EXPECT_EQ(saved_[0], stored_);
  EXPECT_EQ(snackText(t), "Workflow settings saved.");
}

TEST_F(WorkflowSettingsScreenTest, UnreadableNumbersSaveTheDefaults) {
  WidgetTester t({.size = {900, 1600}});
  open(t);
  type(t, "workflow-minutes", "abc");
  type(t, "workflow-auto-under", "");
  // The one readable number among the four, with spaces around it, shows that each field falls
  // back separately.
  type(t, "workflow-manager-limit", " 250.5 ");
  type(t, "workflow-owner-over", "lots");
  save(t);
  ASSERT_EQ(saved_.size(), 1u);
  EXPECT_EQ(saved_[0].timeChangeAutoApproveThresholdMinutes, 15);
  EXPECT_EQ(saved_[0].reimbursementAutoApproveUnderUsd, Money::fromInt(50));
  EXPECT_EQ(saved_[0].reimbursementManagerApproveLimitUsd, *Money::parse("250.5"));
  EXPECT_EQ(saved_[0].reimbursementRequireOwnerOverUsd, Money::fromInt(500));
}

TEST_F(WorkflowSettingsScreenTest, NetworkNamesAreAddedOnceWhateverTheirCase) {
  WidgetTester t({.size = {900, 1600}});
  open(t);
  type(t, "workflow-ssid", "\"Shop\"");
  tap(t, "workflow-add-ssid");
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("workflow-ssid-Shop"))));
  // Differs from the listed "Shop" only in case, so it must be taken as a duplicate.
  type(t, "workflow-ssid", "shop");
  tap(t, "workflow-add-ssid");
  EXPECT_EQ(fieldText(t, "workflow-ssid"), "");  // cleared, nothing added
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("workflow-ssid-shop"))));
  type(t, "workflow-ssid", "\"\"");  // quotes only: nothing
  tap(t, "workflow-add-ssid");

  // The padding must be gone by the time the name becomes a chip, although addCurrent() does no
  // trimming of its own.
  wifi_->ssid = "  Cafe Net ";
  tap(t, "workflow-current-wifi");
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("workflow-ssid-Cafe Net"))));
  // The reader now throws, yet the screen is expected to show the same hint as for a missing name.
  wifi_->fails = true;
  tap(t, "workflow-current-wifi");
  EXPECT_EQ(snackText(t),
            "Could not read Wi\u2011Fi name. On Android, location permission is required.");
  waitOutSnackBar(t);

  // The chip's delete mark removes a name.
  t.ensureVisible(find::byKey(ValueKey("workflow-ssid-Yard")));
  // Taps the icon inside the chip, since deletion hangs on that mark and not on the chip as a
  // whole.
  t.tap(find::descendant(find::byKey(ValueKey("workflow-ssid-Yard")), find::byKind("Icon")));
  t.pumpAndSettle();
  save(t);
  ASSERT_EQ(saved_.size(), 1u);
  // Before the delete the list was Yard, Shop, Cafe Net; removing the first leaves the others in
  // the order they were added.
  EXPECT_EQ(saved_[0].allowedWifiSsids, (Texts{"Shop", "Cafe Net"}));
}

TEST_F(WorkflowSettingsScreenTest, ShippingChipsEditTheRequiredFields) {
  // Must come before open(), because the screen copies the stored record when it loads.
  stored_ = stored_.copyWith({.requiredShippingFields = Texts{"carrier", "pallet_count"}});
  WidgetTester t({.size = {900, 1600}});
  open(t);
  EXPECT_TRUE(t.props<ChipPrimitiveProps>(find::byKey(ValueKey("workflow-ship-carrier"))).selected);
  tap(t, "workflow-ship-carrier");
  tap(t, "workflow-ship-notes");
  // This switch is on by default, so a single tap turns it off.
  tap(t, "workflow-require-shipping");
  save(t);
  ASSERT_EQ(saved_.size(), 1u);
  EXPECT_EQ(saved_[0].requiredShippingFields, (Texts{"pallet_count", "notes"}));
  EXPECT_FALSE(saved_[0].requireShippingInfoToShip);
}

// Each block has its own tester and so a new screen, but the fixture's members carry over.
// saveError_ stays set after the first block, which does not matter because the later blocks never
// save.
TEST_F(WorkflowSettingsScreenTest, RefusalsFailuresAndAccess) {
  {
    WidgetTester t({.size = {900, 1600}});
    saveError_ = "Only admins can change workflow settings.";
    open(t);
    save(t);
    EXPECT_EQ(snackText(t), "Only admins can change workflow settings.");
  }
  {
    WidgetTester t({.size = {900, 1600}});
    loadError_ = "offline";
    open(t);
    EXPECT_TRUE(t.exists(find::text("offline")));
    // Cleared before the tap, so that the retry reads the stored record and the form replaces the
    // error.
    loadError_.reset();
    t.tap(find::byKey(ValueKey("workflow-retry")));
    t.pumpAndSettle();
    EXPECT_EQ(fieldText(t, "workflow-auto-under"), "49.99");
  }
  {
    WidgetTester t({.size = {900, 1600}});
    canManage_ = false;
    open(t);
    EXPECT_TRUE(t.exists(find::text("Admin access required.")));
    EXPECT_FALSE(t.exists(find::byKey(ValueKey("workflow-save"))));
  }
}

}  // namespace
}  // namespace app
