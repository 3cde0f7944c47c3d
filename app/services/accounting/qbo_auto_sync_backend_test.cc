// Automatic accounting sync on a fake clock against the stand-in functions: debounced pushes,
// leaving the foreground, recovery of a push owed, the scheduled two-way sync and who syncs.
#include <chrono>
#include <thread>

#include "app/services/accounting/qbo_auto_sync_service.h"
#include "app/services/accounting/qbo_backend_fixture.h"
#include "app/services/invoices/invoice_service.h"
#include "engine/core/binding.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using supabase::testing::wait;
using namespace std::chrono_literals;

std::int64_t realNowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class QboAuto : public testing::QboBackendTest {
 protected:
  void SetUp() override {
    QboBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(connect(), 200);
    // Synced long ago, so that only the gap and the flag decide.
    lastSyncAgo(std::chrono::hours(24));
  }

  // last_sync_at that long before the fake clock's now.
  void lastSyncAgo(base::Duration ago) {
    setConnection("last_sync_at = $2::timestamptz",
                  {base::DateTime::nowUtc().subtract(ago).toIso8601String()});
  }
  std::optional<bool> flag() { return prefs_->getBool(key("")); }
  std::optional<std::string> reason() { return prefs_->getString(key("reason_")); }
  std::string key(const std::string& part) {
    return std::string(QboAutoSyncService::kPendingPrefix) + part + org_;
  }
  void expectCleared() {
    EXPECT_EQ(flag(), std::nullopt);
    EXPECT_EQ(reason(), std::nullopt);
    EXPECT_EQ(prefs_->getString(key("at_")), std::nullopt);
  }
  std::vector<std::string> triggers() {
    std::vector<std::string> names;
    for (const auto& p : analytics_->named("qbo_sync_triggered"))
      names.push_back(p["trigger"].get<std::string>() +
                      (p["push_only"].get<bool>() ? "" : " two-way"));
    return names;
  }
  // Lets the marks started without waiting reach the preferences.
  void drain() {
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  }

  base::FakeClock clock_{realNowMicros()};
  QboAutoSyncService svc_;
};

TEST_F(QboAuto, ABurstOfEventsIsOnePushUnderTheLastTrigger) {
  svc_.onFinancialEvent(QboSyncTrigger::invoiceSent);
  clock_.advance(900ms);
  svc_.onFinancialEvent(QboSyncTrigger::paymentRecorded);
  clock_.advance(900ms);
  svc_.onFinancialEvent(QboSyncTrigger::invoicePaid);
  drain();
  EXPECT_EQ(flag(), true);
  EXPECT_EQ(reason(), "invoicePaid");
  clock_.advance(1999ms);
  EXPECT_TRUE(syncRuns().empty());
  clock_.advance(1ms);
  wait(svc_.debouncedRun());
  EXPECT_EQ(syncRuns(), (std::vector<std::string>{"push"}));
  EXPECT_EQ(triggers(), (std::vector<std::string>{"invoicePaid"}));
  expectCleared();

  // An invoice and then an estimate sent: the estimate's trigger, and the reason says so.
  svc_.onFinancialEvent(QboSyncTrigger::invoiceSent);
  clock_.advance(1s);
  svc_.onFinancialEvent(QboSyncTrigger::estimateSent);
  drain();
  EXPECT_EQ(reason(), "estimateSent");
  clock_.advance(2s);
  wait(svc_.debouncedRun());
  EXPECT_EQ(triggers(), (std::vector<std::string>{"invoicePaid", "estimateSent"}));
  EXPECT_EQ(syncRuns().size(), 2u);
}

TEST_F(QboAuto, AnInvoicePaidThroughTheInvoiceServiceIsPushedAsPaid) {
  const auto id = std::stoll(value(
      "insert into public.invoices (organization_id, amount, status, invoice_number) values "
      "($1::uuid, 100, 'sent', 'INV-' || gen_random_uuid()) returning id::text",
      {org_}));
  auto& invoices = InvoiceService::instance();
  svc_.listenTo(invoices);
  wait(invoices.updateInvoiceStatus(id, "paid"));
  invoices.setMoneySignalSink({});
  drain();
  EXPECT_EQ(reason(), "invoicePaid");
  clock_.advance(2s);
  wait(svc_.debouncedRun());
  EXPECT_EQ(triggers(), (std::vector<std::string>{"invoicePaid"}));
}

TEST_F(QboAuto, LeavingTheForegroundPushesAtOnceInsteadOfTheWaitingPush) {
  svc_.onFinancialEvent(QboSyncTrigger::invoiceSent);
  clock_.advance(1s);
  wait(svc_.syncOnAppBackground());
  EXPECT_EQ(triggers(), (std::vector<std::string>{"appClose"}));
  clock_.advance(5s);
  EXPECT_EQ(syncRuns(), (std::vector<std::string>{"push"}));
  expectCleared();
}

TEST_F(QboAuto, OneSyncAtATime) {
  // A scheduled sync and the push on leaving meet: one of them reaches the service, and its
  // success settles what the other marked.
  auto scheduled = svc_.maybeRun();
  // Until the scheduled run is inside its sync call, so that the two surely meet: started side
  // by side, a loaded machine could finish the first before the second looks.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!svc_.isRunning() && std::chrono::steady_clock::now() < until) {
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(svc_.isRunning());
  auto leaving = svc_.syncOnAppBackground();
  wait(scheduled);
  wait(leaving);
  EXPECT_EQ(syncRuns().size(), 1u);
  EXPECT_EQ(triggers().size(), 1u);
  EXPECT_FALSE(svc_.isRunning());
  expectCleared();
}

TEST_F(QboAuto, AFailedPushIsOwedAndTheNextResumeOrStartPushesIt) {
  revokeTokens();
  svc_.onFinancialEvent(QboSyncTrigger::paymentRecorded);
  clock_.advance(2s);
  wait(svc_.debouncedRun());
  EXPECT_TRUE(syncRuns().empty());
  EXPECT_EQ(flag(), true);
  EXPECT_EQ(reason(), "paymentRecorded");
  EXPECT_TRUE(triggers().empty());

  // Within the gap: a forced recovery is not held back by it.
  restoreTokens();
  clock_.advance(10s);
  wait(svc_.recoverPendingSync());
  EXPECT_EQ(triggers(), (std::vector<std::string>{"crashRecovery"}));
  expectCleared();
  // Nothing owed: nothing to recover.
  wait(svc_.recoverPendingSync());
  EXPECT_EQ(syncRuns().size(), 1u);

  // A restarted app finds the flag its last run left behind.
  wait(QboAutoSyncService::markDirty(QboSyncTrigger::appClose));
  QboAutoSyncService restarted;
  wait(restarted.recoverPendingSync());
  EXPECT_EQ(triggers(), (std::vector<std::string>{"crashRecovery", "crashRecovery"}));
  expectCleared();
}

TEST_F(QboAuto, TheScheduledSyncKeepsItsGapAndWaitsForHalfAnHour) {
  wait(svc_.maybeRun());
  EXPECT_EQ(triggers(), (std::vector<std::string>{"scheduled two-way"}));
  // A second resume within 120 s does nothing, even with the last sync long ago.
  lastSyncAgo(std::chrono::hours(24));
  clock_.advance(119s);
  wait(svc_.maybeRun());
  EXPECT_EQ(syncRuns(), (std::vector<std::string>{"both"}));

  // A forced push counts for the gap too.
  clock_.advance(200s);
  svc_.onFinancialEvent(QboSyncTrigger::invoicePaid);
  clock_.advance(2s);
  wait(svc_.debouncedRun());
  lastSyncAgo(std::chrono::hours(24));
  clock_.advance(60s);
  wait(svc_.maybeRun());
  EXPECT_EQ(syncRuns(), (std::vector<std::string>{"both", "push"}));

  // Start-ups of a fresh app; never synced (null) is owed at once.
  struct Case {
    std::optional<base::Duration> since;
    bool runs;
  } cases[] = {{10min, false}, {31min, true}, {std::nullopt, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.since ? std::chrono::duration_cast<std::chrono::minutes>(*c.since).count() : -1);
    QboAutoSyncService started;
    if (c.since)
      lastSyncAgo(*c.since);
    else
      setConnection("last_sync_at = null");
    const auto before = syncRuns().size();
    wait(started.maybeRun());
    EXPECT_EQ(syncRuns().size() - before, c.runs ? 1u : 0u);
  }
}

TEST_F(QboAuto, ARunStaysWithTheOrganizationItStartedFor) {
  // Another organization of the same owner, linked, with automatic sync off and a push owed.
  const std::string other = value(
      "insert into public.organizations (name, created_by) values ('Other Books', "
      "$1::uuid) returning id::text",
      {ownerId_});
  sql("insert into public.qbo_connections (organization_id, realm_id, sync_enabled) values "
      "($1::uuid, '5150', false)",
      {other});
  sql("insert into app_private.qbo_tokens (organization_id, access_token, refresh_token, "
      "expires_at) values ($1::uuid, 'a', 'r', now() + interval '1 hour')",
      {other});
  const std::string otherFlag = std::string(QboAutoSyncService::kPendingPrefix) + other;
  wait(prefs_->setBool(otherFlag, true));

  // The other organization becomes current while the push on leaving is under way.
  auto leaving = svc_.syncOnAppBackground();
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = other, .role = "owner"});
  wait(leaving);
  EXPECT_EQ(value("select count(*)::text from public.function_outbox where function_name = "
                  "'qbo-sync' and body->>'organization_id' = $1",
                  {other}),
            "0");
  EXPECT_EQ(prefs_->getBool(otherFlag), true);

  // Ours is still owed, and goes once it is current again.
  EXPECT_EQ(flag(), true);
  actAs("owner");
  wait(svc_.recoverPendingSync());
  EXPECT_EQ(syncRuns(), (std::vector<std::string>{"push"}));
  expectCleared();
}

TEST_F(QboAuto, OnlyAnOwnerOrAdminWithSyncSwitchedOnSyncs) {
  setConnection("sync_enabled = null");
  svc_.onFinancialEvent(QboSyncTrigger::invoiceSent);
  clock_.advance(2s);
  wait(svc_.debouncedRun());
  clock_.advance(200s);
  wait(svc_.maybeRun());
  EXPECT_TRUE(syncRuns().empty());
  EXPECT_EQ(flag(), true);

  setConnection("sync_enabled = true");
  signInMember("qbo-tech", "technician");
  svc_.onFinancialEvent(QboSyncTrigger::paymentRecorded);
  clock_.advance(2s);
  wait(svc_.debouncedRun());
  clock_.advance(200s);
  wait(svc_.recoverPendingSync());
  wait(svc_.maybeRun());
  EXPECT_TRUE(syncRuns().empty());
  EXPECT_EQ(reason(), "paymentRecorded");

  // The owner on this device later pushes what the technician owed.
  signInOwner();
  wait(svc_.recoverPendingSync());
  EXPECT_EQ(syncRuns(), (std::vector<std::string>{"push"}));
  expectCleared();
}

TEST_F(QboAuto, TheMainWindowCatchesUpAndEveryWindowPushesWhenItLeaves) {
  for (bool mainWindow : {true, false}) {
    SCOPED_TRACE(mainWindow ? "main window" : "sub-window");
    QboAutoSyncService svc;
    lastSyncAgo(std::chrono::hours(24));
    // A push owed from before: only the main window's start-up recovers it.
    if (!mainWindow) wait(QboAutoSyncService::markDirty(QboSyncTrigger::invoicePaid));
    const auto before = triggers().size();
    ui::WidgetTester t;
    t.pumpWidget(
        ui::App({.home = ui::Text("page"), .builder = [&](ui::BuildContext&, ui::Widget page) {
                   return QboAutoSyncObserver(
                       {.child = std::move(page), .mainWindow = mainWindow, .service = &svc});
                 }}));
    if (mainWindow) {
      t.pumpUntil([&] { return triggers().size() == before + 1; }, "the scheduled sync");
      EXPECT_EQ(triggers().back(), "scheduled two-way");
    } else {
      t.binding().handleLifecycleStateChanged(ui::AppLifecycleState::resumed);
      for (int i = 0; i < 5; ++i) t.pump(std::chrono::milliseconds(1));
      drain();
      EXPECT_EQ(triggers().size(), before);
      EXPECT_EQ(reason(), "invoicePaid");
    }
    t.binding().handleLifecycleStateChanged(ui::AppLifecycleState::inactive);
    t.binding().handleLifecycleStateChanged(ui::AppLifecycleState::paused);
    t.pumpUntil([&] { return triggers().size() == before + (mainWindow ? 2 : 1); },
                "the push on leaving");
    EXPECT_EQ(triggers().back(), "appClose");
    expectCleared();

    // A resume and a sign-in change recover what is owed, in the main window only.
    if (mainWindow) {
      wait(QboAutoSyncService::markDirty(QboSyncTrigger::invoiceSent));
      t.binding().handleLifecycleStateChanged(ui::AppLifecycleState::resumed);
      t.pumpUntil([&] { return triggers().size() == before + 3; }, "the recovery on resume");
      EXPECT_EQ(triggers().back(), "crashRecovery");
      expectCleared();
    }
    wait(QboAutoSyncService::markDirty(QboSyncTrigger::estimateSent));
    actAs("owner");
    if (mainWindow) {
      t.pumpUntil([&] { return triggers().size() == before + 4; }, "the recovery on sign-in");
      EXPECT_EQ(triggers().back(), "crashRecovery");
      expectCleared();
    } else {
      for (int i = 0; i < 5; ++i) t.pump(std::chrono::milliseconds(1));
      drain();
      EXPECT_EQ(triggers().size(), before + 1);
      EXPECT_EQ(reason(), "estimateSent");
      wait(QboAutoSyncService::_clearDirty());
    }
  }
}

}  // namespace
}  // namespace app
