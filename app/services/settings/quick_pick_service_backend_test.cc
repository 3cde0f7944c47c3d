// The organization's trade settings on the local backend: what a stored row gives, the steps and
// resources of a pick, saves with a column that cannot be written or by a member who may not
// write, trade changes, and an organization switch that must not answer from the other's cache.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/services/settings/quick_pick_service.h"
#include "app/services/settings/trade_config.h"

namespace app {

// Runs the quick pick service against a real local backend and checks both its answers and the
// columns it leaves in the organization's row. Tests seed the row with plain SQL, call the service
// through a signed-in device, then read the row back or ask a newly built service. The new service
// matters because one instance answers from its cache, so asking it again would not show what was
// stored. The owner's device talks through a proxy that a test can tell to refuse requests; the
// member's device goes straight to the backend.
void PrintTo(const AssignedResource& r, std::ostream* os) {
  *os << r.toJson().dump();
}

namespace {

using base::Json;
using supabase::testing::wait;
using testing::Device;
using Strings = std::vector<std::string>;

// The base fixture supplies the backend's address, the owner's email and the id of the "Pipe Co"
// organization that store() and row() work on.
class QuickPickServiceTest : public testing::DeviceBackendTest {
 protected:
  QuickPickServiceTest() : DeviceBackendTest({.tag = "quickpicks", .organization = "Pipe Co"}) {}

  void SetUp() override {
    DeviceBackendTest::SetUp();
    // A skip or fatal failure in the base only ends the base's own SetUp, and control still
    // returns here. Without this check the proxy and device would be built on a setup that never
    // finished.
    if (IsSkipped() || HasFatalFailure()) return;
    proxy_ = std::make_unique<testing::FaultProxy>(env_.url);
    // The device gets the proxy's address instead of the backend's, so a policy set later in a
    // test also governs this device's requests.
    device_ = ownerDevice({}, proxy_->url());
  }
  void TearDown() override {
    // The device goes first because it still holds the proxy's address. After a skipped SetUp both
    // pointers are null and the resets do nothing.
    device_.reset();
    proxy_.reset();
  }

  // The device is captured by reference and asked for its context at every call, so a service
  // already built notices switchOrganization(). The device must therefore outlive the service.
  // With signedIn false only the organization id is removed from the context.
  std::unique_ptr<QuickPickService> service(Device& d, bool signedIn = true) {
    return std::make_unique<QuickPickService>([&d, signedIn] {
      auto ctx = d.ctx();
      if (!signedIn) ctx.organizationId.reset();
      return base::Future<SyncContext>::ready(ctx);
    });
  }
  // Column and value are pasted into the statement as SQL, and only the id is bound. Callers pass
  // literals: "'hvac'" with inner quotes stores text, while "null" stores NULL.
  void store(const std::string& column, const std::string& valueSql) {
    sql("update public.organizations set " + column + " = " + valueSql + " where id = $1", {org_});
  }
  // Reads past the service, so a test sees the columns as stored: the lists and maps come back as
  // JSON text, or null when cleared.
  Json row() {
    return sql(
        "select primary_trade, custom_quick_picks, custom_quick_pick_steps, "
        "custom_quick_pick_resources from public.organizations where id = $1",
        {org_})[0];
  }

  // Declared before device_, so it is also destroyed after it.
  std::unique_ptr<testing::FaultProxy> proxy_;
  std::unique_ptr<Device> device_;
};

TEST_F(QuickPickServiceTest, StoredRowGivesTradePicksAndSwitch) {
  struct Case {
    // These three are SQL literals for store(), which is why text carries its own single quotes. A
    // stored '[]' is a real choice of no picks and stays empty, while NULL or text that is not a
    // JSON array gives the trade's picks. In the last case the number 3 becomes "3" and Zeta stays
    // ahead of Alpha.
    const char* trade;
    const char* picks;
    const char* homeowner;
    std::string expectedTrade;
    Strings expectedPicks;
    bool expectedSwitch;
  } cases[] = {
      {"null", "null", "null", "general", TradeConfig::picksFor("general"), false},
      {"'plumbing'", "null", "true", "plumbing", TradeConfig::picksFor("plumbing"), true},
      {"'plumbing'", "'[]'", "false", "plumbing", {}, false},
      {"'plumbing'", "''", "null", "plumbing", TradeConfig::picksFor("plumbing"), false},
      {"'hvac'", "'not json'", "null", "hvac", TradeConfig::picksFor("hvac"), false},
      {"'hvac'", "'{\"a\": 1}'", "null", "hvac", TradeConfig::picksFor("hvac"), false},
      {"''", "null", "null", "", TradeConfig::picksFor("general"), false},
      {"'hvac'", "'[\"Zeta\", \"Alpha\", 3]'", "null", "hvac", {"Zeta", "Alpha", "3"}, false},
  };
  for (const auto& c : cases) {
    store("primary_trade", c.trade);
    store("custom_quick_picks", c.picks);
    store("require_homeowner_verification", c.homeowner);
    // Each case needs its own service, since one that has read the row would repeat the previous
    // case's answers.
    auto svc = service(*device_);
    const std::string what = std::string(c.trade) + " " + c.picks;
    EXPECT_EQ(wait(svc->getPrimaryTrade()), c.expectedTrade) << what;
    EXPECT_EQ(wait(svc->getQuickPicks()), c.expectedPicks) << what;
    EXPECT_EQ(wait(svc->getRequireHomeownerVerification()), c.expectedSwitch) << what;
  }
  // Read once: a later change of the row is not seen by the same service.
  auto svc = service(*device_);
  // The row still holds 'hvac' from the last case of the table. This call fills the cache that the
  // next check relies on.
  EXPECT_EQ(wait(svc->getPrimaryTrade()), "hvac");
  store("primary_trade", "'roofing'");
  EXPECT_EQ(wait(svc->getPrimaryTrade()), "hvac");
  // Without an organization, or when the row cannot be read, the defaults answer.
  EXPECT_EQ(wait(service(*device_, false)->getQuickPicks()), TradeConfig::picksFor("general"));
  proxy_->policy = [](const testing::ProxyRequest&) { return testing::FaultProxy::Step::kRefuse; };
  // A new service is needed here as well: svc has its values in memory and would not notice the
  // refusals.
  auto offline = service(*device_);
  EXPECT_EQ(wait(offline->getPrimaryTrade()), "general");
  EXPECT_TRUE(wait(offline->getCustomSteps()).empty());
}

TEST_F(QuickPickServiceTest, StepsAndResourcesOfAPick) {
  store("primary_trade", "'hvac'");
  store("custom_quick_pick_steps",
        "'{\"Oil Change\": [], \"Attic fan\": [\"Climb\", \"Swap fan\"]}'");
  store("custom_quick_pick_resources",
        "'{\"Attic fan\": [{\"id\": 4, \"name\": \"Ladder truck\", \"type\": \"truck\"}]}'");
  auto svc = service(*device_);
  // Stored steps win, even an empty list, so "Oil Change" shows none although the catalog has
  // steps for that title. "attic fan" misses the stored "Attic fan" by its case and ends at the
  // trade's chips. "Brake Service" has no stored entry and is looked up by title.
  struct Case {
    const char* pick;
    Strings steps;
  } cases[] = {
      {"Oil Change", {}},
      {"Attic fan", {"Climb", "Swap fan"}},
      {"attic fan", TradeConfig::taskChipsFor("hvac")},
      {"Brake Service", TradeConfig::tasksForJobPick("Brake Service", "hvac")},
      {"Furnace Service", TradeConfig::taskChipsFor("hvac")},
  };
  for (const auto& c : cases) EXPECT_EQ(wait(svc->stepsForPick(c.pick, "hvac")), c.steps) << c.pick;
  EXPECT_EQ(wait(svc->resourcesForPick("Attic fan")),
            (std::vector<AssignedResource>{{4, "Ladder truck", "truck"}}));
  // Resources have no catalog to fall back on, so a pick without stored ones gives an empty list.
  EXPECT_TRUE(wait(svc->resourcesForPick("Oil Change")).empty());
}

TEST_F(QuickPickServiceTest, SaveWritesPrunedColumnsAndTellsWhatFailed) {
  auto svc = service(*device_);
  const AssignedResource bay{3, "Bay 3", "workstation"};
  // "Gone" has steps and a resource but is not among the names, so it must be missing from both
  // columns below.
  EXPECT_EQ(wait(svc->saveQuickPicks({"Lube", "Tires"}, {{"Lube", {bay}}, {"Gone", {bay}}},
                                     {{"Tires", {"Rotate"}}, {"Gone", {"x"}}})),
            std::nullopt);
  auto r = row();
  EXPECT_EQ(r["custom_quick_picks"], R"(["Lube","Tires"])");
  // Compared as exact text, so spacing and key order count too. "Lube" has no key here because it
  // was given no steps.
  EXPECT_EQ(r["custom_quick_pick_steps"], R"({"Tires":["Rotate"]})");
  EXPECT_EQ(r["custom_quick_pick_resources"],
            R"({"Lube":[{"id":3,"name":"Bay 3","type":"workstation"}]})");
  EXPECT_EQ(wait(service(*device_)->getQuickPicks()), (Strings{"Lube", "Tires"}));

  // The steps column refused: the names and resources are written, the cache holds the steps.
  proxy_->policy = [](const testing::ProxyRequest& q) {
    // Only updates that mention the steps column are refused, so the names and resources can reach
    // the row only through a request that leaves that column out.
    return q.method == "PATCH" && q.body.find("custom_quick_pick_steps") != std::string::npos
               ? testing::FaultProxy::Step::kRefuse
               : testing::FaultProxy::Step::kForward;
  };
  EXPECT_EQ(wait(svc->saveQuickPicks({"Tires"}, {}, {{"Tires", {"Rotate", "Torque"}}})),
            "The step list needs a database update before it can be saved.");
  r = row();
  EXPECT_EQ(r["custom_quick_picks"], R"(["Tires"])");
  // The row keeps the first save's steps, while svc already answers with "Torque" from its cache.
  EXPECT_EQ(r["custom_quick_pick_steps"], R"({"Tires":["Rotate"]})");
  // The empty resources map replaces the stored one, so the first save's "Bay 3" is cleared.
  EXPECT_TRUE(r["custom_quick_pick_resources"].is_null());
  EXPECT_EQ(wait(svc->stepsForPick("Tires", "general")), (Strings{"Rotate", "Torque"}));
  // Refusals must stop here, or the save below could not clear the steps column.
  proxy_->policy = nullptr;

  // An empty steps map clears the column.
  EXPECT_EQ(wait(svc->saveQuickPicks({"Tires"}, {}, {})), std::nullopt);
  EXPECT_TRUE(row()["custom_quick_pick_steps"].is_null());
  EXPECT_EQ(wait(service(*device_, false)->saveQuickPicks({"A"}, {}, {})),
            "Sign in to save quick picks.");
}

TEST_F(QuickPickServiceTest, AMembersRefusedSaveIsReportedAndChangesNothing) {
  const std::string memberEmail = testing::signUpUser(env_, "quickpicks-member");
  // Inserted by SQL with the plain member role, which lets this user sign in to the organization
  // but not change its row.
  sql("insert into public.organization_members (organization_id, user_id, role) "
      "select $1, id, 'member' from auth.users where email = $2",
      {org_, memberEmail});
  Device member(env_, memberEmail, org_);
  auto svc = service(member);
  EXPECT_EQ(wait(svc->saveQuickPicks({"Mine"}, {}, {})), "Could not save quick picks.");
  EXPECT_TRUE(row()["custom_quick_picks"].is_null());
  // Asked of the same service that tried the save, so "Mine" must not have stayed in its cache.
  EXPECT_EQ(wait(svc->getQuickPicks()), TradeConfig::picksFor("general"));

  // The homeowner switch: refused by the row's rule, so the cache goes back and the user is told.
  EXPECT_FALSE(wait(svc->getRequireHomeownerVerification()));
  EXPECT_EQ(wait(svc->setRequireHomeownerVerification(true)), "Could not save the setting.");
  EXPECT_FALSE(wait(svc->getRequireHomeownerVerification()));
  // Compared against true and not with false, because the test never sets this column and NULL is
  // as good as false here.
  EXPECT_NE(sql("select require_homeowner_verification as v from public.organizations "
                "where id = $1",
                {org_})[0]["v"],
            true);
}

TEST_F(QuickPickServiceTest, OverlappingSavesEndAsTheLastOne) {
  auto svc = service(*device_);
  // A reorder saves at once, then an edit saves again before the first has finished.
  auto first = svc->saveQuickPicks({"Drain", "Leak"}, {}, {{"Drain", {"Snake"}}});
  auto second = svc->saveQuickPicks({"Leak", "Drain"}, {}, {{"Leak", {"Find it"}}});
  auto third = svc->saveQuickPicks({"Leak", "Drain", "Vent"}, {}, {{"Vent", {"Clear"}}});
  EXPECT_EQ(wait(first), std::nullopt);
  EXPECT_EQ(wait(second), std::nullopt);
  EXPECT_EQ(wait(third), std::nullopt);
  auto r = row();
  EXPECT_EQ(Json::parse(r["custom_quick_picks"].get<std::string>()),
            Json::array({"Leak", "Drain", "Vent"}));
  // The maps replace each other and are not merged: "Leak" is still a pick, but its "Find it" came
  // with the second save and is gone.
  EXPECT_EQ(Json::parse(r["custom_quick_pick_steps"].get<std::string>()),
            Json::parse(R"({"Vent": ["Clear"]})"));
  // The row, through a new service, and the cache of the saving one must both end at the third
  // save.
  EXPECT_EQ(wait(service(*device_)->getQuickPicks()), (Strings{"Leak", "Drain", "Vent"}));
  EXPECT_EQ(wait(svc->getQuickPicks()), (Strings{"Leak", "Drain", "Vent"}));
}

TEST_F(QuickPickServiceTest, TradeChangeAndResetStartFromTheCatalog) {
  auto svc = service(*device_);
  // Fatal on failure, because the empty results checked below would prove nothing if no custom
  // data had been stored.
  ASSERT_EQ(wait(svc->saveQuickPicks({"Lube"}, {{"Lube", {{3, "Bay 3", "workstation"}}}},
                                     {{"Lube", {"Drain"}}})),
            std::nullopt);
  wait(svc->setPrimaryTrade("hvac"));
  EXPECT_EQ(wait(svc->getQuickPicks()), TradeConfig::picksFor("hvac"));
  EXPECT_TRUE(wait(svc->getCustomSteps()).empty());
  EXPECT_TRUE(wait(svc->getCustomResources()).empty());
  auto r = row();
  EXPECT_EQ(r["primary_trade"], "hvac");
  // The columns go back to NULL; the new trade's picks are not copied into them.
  for (const char* column :
       {"custom_quick_picks", "custom_quick_pick_steps", "custom_quick_pick_resources"})
    EXPECT_TRUE(r[column].is_null()) << column;

  ASSERT_EQ(wait(svc->saveQuickPicks({"Attic"}, {}, {{"Attic", {"Climb"}}})), std::nullopt);
  wait(svc->resetToTradeDefaults());
  EXPECT_EQ(wait(svc->getQuickPicks()), TradeConfig::picksFor("hvac"));
  // "Attic" has lost its stored "Climb" and has no catalog steps under its title, so the trade's
  // chips answer.
  EXPECT_EQ(wait(svc->stepsForPick("Attic", "hvac")), TradeConfig::taskChipsFor("hvac"));
  EXPECT_TRUE(row()["custom_quick_pick_steps"].is_null());
  // The reset clears the picks and their details but leaves the trade in the row.
  EXPECT_EQ(wait(service(*device_)->getPrimaryTrade()), "hvac");

  EXPECT_EQ(wait(svc->setRequireHomeownerVerification(true)), std::nullopt);
  EXPECT_TRUE(wait(service(*device_)->getRequireHomeownerVerification()));
}

TEST_F(QuickPickServiceTest, AnotherOrganizationIsReadAfreshAndWrittenToItsOwnRow) {
  // Owned by the same user, so the device may write to this row as well after switching.
  const std::string other = supabase::testing::organizationOwnedBy(env_, email_, "Roof Co");
  // Written out in full because store() always targets the first organization.
  sql("update public.organizations set primary_trade = 'roofing' where id = $1", {other});
  store("primary_trade", "'plumbing'");
  auto svc = service(*device_);
  EXPECT_EQ(wait(svc->getPrimaryTrade()), "plumbing");
  // The service stays the same; only the organization id in its next context differs, and that
  // must be enough to drop the cached "plumbing".
  device_->switchOrganization(other);
  EXPECT_EQ(wait(svc->getPrimaryTrade()), "roofing");
  EXPECT_EQ(wait(svc->getQuickPicks()), TradeConfig::picksFor("roofing"));
  ASSERT_EQ(wait(svc->saveQuickPicks({"Gutters"}, {}, {})), std::nullopt);
  // "Pipe Co" must still have no picks of its own: the save belongs to the organization current
  // when it was made.
  EXPECT_TRUE(row()["custom_quick_picks"].is_null());
  EXPECT_EQ(sql("select custom_quick_picks from public.organizations where id = $1",
                {other})[0]["custom_quick_picks"],
            R"(["Gutters"])");
  // Switching back must not show "Gutters", which the service cached for the other organization.
  device_->switchOrganization(org_);
  EXPECT_EQ(wait(svc->getQuickPicks()), TradeConfig::picksFor("plumbing"));
}

}  // namespace
}  // namespace app
