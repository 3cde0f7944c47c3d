// The trade settings screen against the local backend as an organization's owner: a prefix the
// numbering refuses, a trade change that drops the stored picks with their steps and resources,
// and the pricebook offer, seeded once and then found already filled.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/models/service_item.h"
#include "app/services/identity/auth_service.h"
#include "app/services/jobs/job_id_service.h"
#include "app/services/settings/quick_pick_service.h"
#include "app/services/settings/trade_config.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/widgets/trade_settings_screen.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;

// Drives the real screen through its widget keys and then checks the organizations row by SQL, so
// a passing check never rests on the services that did the writing. Backend replies take real
// time, so steps that depend on one wait with until rather than trusting that the frames have
// settled.
class TradeSettingsBackendTest : public testing::OwnerBackendTest {
 protected:
  TradeSettingsBackendTest()
      : OwnerBackendTest({.tag = "trade-screen", .organization = "Yard Co"}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // tested here before anything is built on the base's state.
    if (IsSkipped() || HasFatalFailure()) return;
    // Both services live for one test only; whatever one of them holds cannot carry over into the
    // next test.
    picks_ = std::make_unique<QuickPickService>(context());
    ids_ = std::make_unique<JobIdService>(
        context(), [] { return AuthService::instance().canManageOrganization(); });
  }
  // Returns a callable that builds the context when a service asks for it, so org_ is read at that
  // moment. It captures the fixture, which therefore has to outlive each service given one.
  std::function<base::Future<SyncContext>()> context() {
    return [this] {
      return base::Future<SyncContext>::ready(
          SyncContext{.client = SupaLoom::client(), .organizationId = org_});
    };
  }

  // The screen over the test's own services; the pricebook is the app's, on the same backend.
  void open() {
    // The callbacks copy these raw pointers while the fixture keeps ownership, so neither service
    // may be replaced while the screen is up.
    QuickPickService* p = picks_.get();
    JobIdService* ids = ids_.get();
    // seedPricebook, loadResourceCatalog and canManage stay empty and so fall back to the app's
    // own services.
    TradeSettingsActions a{
        .primaryTrade = [p] { return p->getPrimaryTrade(); },
        .quickPicks = [p] { return p->getQuickPicks(); },
        .customSteps = [p] { return p->getCustomSteps(); },
        .customResources = [p] { return p->getCustomResources(); },
        .requireHomeowner = [p] { return p->getRequireHomeownerVerification(); },
        .jobIdSettings = [ids] { return ids->getSettings(true); },
        .saveQuickPicks =
            [p](std::vector<std::string> n, QuickPickResourcesMap r, QuickPickStepsMap s) {
              return p->saveQuickPicks(std::move(n), std::move(r), std::move(s));
            },
        .setPrimaryTrade = [p](std::string t) { return p->setPrimaryTrade(std::move(t)); },
        .resetToTradeDefaults = [p] { return p->resetToTradeDefaults(); },
        .setRequireHomeowner = [p](bool v) { return p->setRequireHomeownerVerification(v); },
        .saveJobIdSettings = [ids](JobIdSettings s) { return ids->saveSettings(s); },
    };
    t_.pumpWidget(App({.home = TradeSettingsScreen({.actions = std::move(a)})}));
    // The first load goes to the backend, so the loading key has to disappear before a test may
    // look for fields or rows.
    t_.pumpUntil([&] { return !t_.exists(find::byKey(ValueKey("trade-settings-loading"))); },
                 "the first load");
  }
  // Settles the frames after the tap but does not wait for a backend answer; callers that need one
  // follow with until.
  void tap(const std::string& key) {
    Finder f = find::byKey(ValueKey(key));
    t_.ensureVisible(f);
    t_.tap(f);
    t_.pumpAndSettle();
  }
  void type(const std::string& key, const std::string& text) {
    Finder f = find::byKey(ValueKey(key));
    t_.ensureVisible(f);
    t_.enterText(f, text);
    t_.pumpAndSettle();
  }
  void until(const std::function<bool()>& done, const char* what) { t_.pumpUntil(done, what); }
  bool shown(const std::string& key) { return t_.exists(find::byKey(ValueKey(key))); }
  // Lets the current message expire. The tests wait for a non-empty snack bar, and a leftover one
  // would end the next wait at once with the old text.
  void waitOutSnackBar() {
    t_.pump(std::chrono::seconds(5));
    t_.pumpAndSettle();
  }
  // Chooses the trade and answers "Change"; returns once the new trade's first pick is listed.
  void changeTradeTo(const std::string& trade) {
    tap("trade-settings-trade");
    // The label can be on screen more than once while the menu is open, and the last match is the
    // menu's entry.
    t_.tap(find::text(TradeConfig::labelFor(trade)).last());
    t_.pumpAndSettle();
    tap("trade-change-confirm");
    // Needs a trade with at least one catalog pick, and one whose first pick was not listed
    // before; otherwise the wait would prove nothing.
    until([&] { return shown("quick-pick-row-" + TradeConfig::picksFor(trade).front()); },
          "the new trade's picks");
  }
  // The two numbers are cast to text, so they compare with strings such as "4" and "27".
  base::Json row() {
    return sql(
        "select primary_trade, custom_quick_picks, custom_quick_pick_steps, "
        "custom_quick_pick_resources, job_id_prefix, job_id_pad_length::text as pad, "
        "job_id_next_number::text as next from public.organizations where id = $1",
        {org_})[0];
  }
  std::string pricebookCount() {
    return value("select count(*)::text from public.service_items where organization_id = $1",
                 {org_});
  }

  // Members are destroyed in reverse order: the tester and its widget tree go first, then the
  // services that the screen's callbacks point to. Keep t_ last.
  std::unique_ptr<QuickPickService> picks_;
  std::unique_ptr<JobIdService> ids_;
  WidgetTester t_{{.size = {900, 2400}}};
};

TEST_F(TradeSettingsBackendTest, APrefixWithABlankIsRefusedAndAGoodOneStored) {
  open();
  // Taken before typing, so comparing the whole row afterwards shows that the refusal changed none
  // of the selected columns, not just the prefix.
  const auto before = row();
  type("trade-settings-prefix", "JOB 1");
  tap("trade-settings-save-ids");
  until([&] { return !t_.snackBarText().empty(); }, "the refusal");
  EXPECT_EQ(t_.snackBarText(), "Prefix may only use letters, numbers, underscore, or hyphen.");
  EXPECT_EQ(row(), before);
  waitOutSnackBar();

  // All three numbering fields are replaced, and each is checked in its own column below.
  type("trade-settings-prefix", "WO-");
  type("trade-settings-digits", "4");
  type("trade-settings-next", "27");
  tap("trade-settings-save-ids");
  until([&] { return !t_.snackBarText().empty(); }, "the save");
  EXPECT_EQ(t_.snackBarText(), "Job ID settings saved.");
  const auto after = row();
  EXPECT_EQ(after["job_id_prefix"], "WO-");
  EXPECT_EQ(after["pad"], "4");
  EXPECT_EQ(after["next"], "27");
  EXPECT_TRUE(t_.takeErrors().empty());
}

TEST_F(TradeSettingsBackendTest, ATradeChangeDropsStoredPicksAndOffersItsPricebookOnce) {
  // Mow and Edge are stored for an automotive organization, so the rows on screen can be told
  // apart from the picks of the trades chosen later.
  sql("update public.organizations set primary_trade = 'automotive', "
      "custom_quick_picks = '[\"Mow\", \"Edge\"]', "
      "custom_quick_pick_steps = '{\"Mow\": [\"Gas up\"]}', "
      "custom_quick_pick_resources = "
      "'{\"Mow\": [{\"id\": 3, \"name\": \"Bay 3\", \"type\": \"workstation\"}]}' "
      "where id = $1",
      {org_});
  open();
  // Proves the stored list was loaded; without this, the later check that Mow is gone could pass
  // for the wrong reason.
  ASSERT_TRUE(shown("quick-pick-row-Mow"));

  // Pest control has no starter set: the list and both detail columns go, nothing is offered.
  changeTradeTo("pest_control");
  EXPECT_FALSE(shown("quick-pick-row-Mow"));
  for (const auto& pick : TradeConfig::picksFor("pest_control"))
    EXPECT_TRUE(shown("quick-pick-row-" + pick)) << pick;
  EXPECT_FALSE(shown("trade-pricebook-confirm"));
  auto r = row();
  EXPECT_EQ(r["primary_trade"], "pest_control");
  // The columns must be SQL null, not an empty list or object.
  for (const char* column :
       {"custom_quick_picks", "custom_quick_pick_steps", "custom_quick_pick_resources"})
    EXPECT_TRUE(r[column].is_null()) << column;
  // Read afresh, nothing of the old picks' details is left.
  QuickPickService fresh(context());
  // This instance shares nothing with the one the screen used, so its answers cannot come from
  // what that one held in memory.
  EXPECT_TRUE(wait(fresh.getCustomSteps()).empty());
  EXPECT_TRUE(wait(fresh.getCustomResources()).empty());

  // Landscaping offers lawn care, which fills the empty pricebook.
  changeTradeTo("landscaping");
  ASSERT_TRUE(shown("trade-pricebook-confirm"));
  tap("trade-pricebook-confirm");
  until([&] { return !t_.snackBarText().empty(); }, "the seeding");
  // The expected count comes from the seed list itself, so the test still holds when items are
  // added to the set.
  const auto lawnCare = seedItemsForTrade(org_, TradeType::lawnCare).size();
  EXPECT_EQ(t_.snackBarText(), "Loaded " + std::to_string(lawnCare) +
                                   " pricebook items. Edit rates in Finance \u2192 Pricebook.");
  EXPECT_EQ(pricebookCount(), std::to_string(lawnCare));
  waitOutSnackBar();

  // Another trade's set is not added over the items now there.
  changeTradeTo("general");
  // General has a starter set too, so the offer appears again and is accepted; only the seeding
  // finds nothing to do, and the count stays at the lawn care number.
  tap("trade-pricebook-confirm");
  until([&] { return !t_.snackBarText().empty(); }, "the second offer");
  EXPECT_EQ(t_.snackBarText(),
            "Pricebook already has items \u2014 open Finance \u2192 Pricebook \u2192 Load trade "
            "defaults to refresh.");
  EXPECT_EQ(pricebookCount(), std::to_string(lawnCare));
  // The trade change stands even though its pricebook set was not added.
  EXPECT_EQ(row()["primary_trade"], "general");
  EXPECT_TRUE(t_.takeErrors().empty());
}

}  // namespace
}  // namespace app
