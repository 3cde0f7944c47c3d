/*
 * Carries money events, lifecycle changes and sign-ins to the accounting sync. Each entry point
 * ends in _runSync, where force decides whether the minimum gap and the 30-minute rule apply, and
 * whether a failure leaves a mark in the preferences. Events and leaving the foreground set that
 * mark before their push, recovery needs it set, and a successful run removes it, so a push cut
 * off midway is found again later. All runs of one service share running_ and lastRunAtMicros_.
 * The observer widget at the end connects a window's lifecycle and the sign-in state to these
 * calls.
 */
#include "app/services/accounting/qbo_auto_sync_service.h"

#include <memory>

#include "app/services/accounting/qbo_sync_service.h"
#include "app/services/foundation/analytics_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/invoices/invoice_service.h"
#include "base/debug_log.h"
#include "engine/core/binding.h"
#include "platform/prefs/preferences.h"

namespace app {

// These strings are stored in the preferences as the reason and sent to analytics, so renaming one
// changes recorded data as well as console lines.
std::string triggerName(QboSyncTrigger trigger) {
  switch (trigger) {
    case QboSyncTrigger::invoiceSent:
      return "invoiceSent";
    case QboSyncTrigger::paymentRecorded:
      return "paymentRecorded";
    case QboSyncTrigger::invoicePaid:
      return "invoicePaid";
    case QboSyncTrigger::estimateSent:
      return "estimateSent";
    case QboSyncTrigger::purchaseOrderSent:
      return "purchaseOrderSent";
    case QboSyncTrigger::purchaseOrderPaid:
      return "purchaseOrderPaid";
    case QboSyncTrigger::expenseApproved:
      return "expenseApproved";
    case QboSyncTrigger::appClose:
      return "appClose";
    case QboSyncTrigger::crashRecovery:
      return "crashRecovery";
    case QboSyncTrigger::scheduled:
      return "scheduled";
  }
  // Reached only by a value outside the enum, such as one cast from an integer.
  return "scheduled";
}

std::string printedTrigger(QboSyncTrigger trigger) {
  return "QboSyncTrigger." + triggerName(trigger);
}

// Never destroyed, so a timer or a suspended run that holds this pointer stays valid until the
// process ends.
QboAutoSyncService& QboAutoSyncService::instance() {
  static QboAutoSyncService* service = new QboAutoSyncService();
  return *service;
}

base::Future<void> QboAutoSyncService::markDirty(QboSyncTrigger trigger) {
  // Read before the first wait, so a later switch of organization cannot move the mark to another
  // one's keys.
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return;
  co_await markDirtyOf(*org, trigger);
}

void QboAutoSyncService::markDirtyAfterError() {
  auto marking = markDirty(QboSyncTrigger::appClose);
  // The callback holds its own copy of the future, which it needs to read the error once the
  // marking has ended.
  marking.onComplete([marking] {
    if (auto e = marking.error())
      base::debugConsole("QboAutoSyncService.markDirty: " + base::describeError(e));
  });
}

// The id is taken by value because it is used after the coroutine has suspended, when a caller's
// string could be gone. For org-1 the keys are qbo_pending_push_org-1,
// qbo_pending_push_reason_org-1 and qbo_pending_push_at_org-1. The flag is written first: recovery
// reads nothing else, so a stop after it still leaves the push owed.
base::Future<void> QboAutoSyncService::markDirtyOf(std::string organizationId,
                                                   QboSyncTrigger trigger) {
  auto prefs = co_await prefs::Preferences::getInstance();
  const std::string prefix = kPendingPrefix;
  co_await prefs->setBool(prefix + organizationId, true);
  co_await prefs->setString(prefix + "reason_" + organizationId, triggerName(trigger));
  co_await prefs->setString(prefix + "at_" + organizationId,
                            base::DateTime::now().toIso8601String());
}

base::Future<void> QboAutoSyncService::_clearDirty() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return;
  co_await clearDirtyOf(*org);
}

base::Future<void> QboAutoSyncService::clearDirtyOf(std::string organizationId) {
  auto prefs = co_await prefs::Preferences::getInstance();
  const std::string prefix = kPendingPrefix;
  co_await prefs->remove(prefix + organizationId);
  co_await prefs->remove(prefix + "reason_" + organizationId);
  co_await prefs->remove(prefix + "at_" + organizationId);
}

// The sink keeps a bare pointer to this service, so a service that lives shorter than the invoice
// service needs the sink replaced before it goes.
void QboAutoSyncService::listenTo(InvoiceService& invoices) {
  invoices.setMoneySignalSink([this](InvoiceMoneySignal signal) {
    switch (signal) {
      case InvoiceMoneySignal::invoiceSent: return onFinancialEvent(QboSyncTrigger::invoiceSent);
      case InvoiceMoneySignal::invoicePaid: return onFinancialEvent(QboSyncTrigger::invoicePaid);
      case InvoiceMoneySignal::paymentRecorded:
        return onFinancialEvent(QboSyncTrigger::paymentRecorded);
    }
  });
}

void QboAutoSyncService::onFinancialEvent(QboSyncTrigger trigger) {
  base::unawaited(markDirty(trigger));
  pendingTrigger_ = trigger;
  // Each event replaces the waiting timer, which restarts the delay: events at 0, 0.9 and 1.8 s
  // give one push at 3.8 s, under the third one's trigger.
  debounce_ = base::Timer::oneShot(kDebounce, [this, trigger] {
    const QboSyncTrigger latest = pendingTrigger_.value_or(trigger);
    pendingTrigger_.reset();
    debouncedRun_ = _runSync(true, true, latest);
    base::unawaited(debouncedRun_);
  });
}

base::Future<void> QboAutoSyncService::syncOnAppBackground() {
  // Its push covers the one the debounce was waiting to make.
  debounce_.cancel();
  // Marked before the push starts, so that if the app is closed during it the next start finds it
  // owed.
  co_await markDirty(QboSyncTrigger::appClose);
  co_await _runSync(true, true, QboSyncTrigger::appClose);
}

base::Future<void> QboAutoSyncService::recoverPendingSync() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return;
  auto prefs = co_await prefs::Preferences::getInstance();
  // Forced, so neither the gap nor a recent last sync holds back an owed push.
  if (prefs->getBool(std::string(kPendingPrefix) + *org).value_or(false))
    co_await _runSync(true, true, QboSyncTrigger::crashRecovery);
}

base::Future<void> QboAutoSyncService::maybeRun() {
  // Unforced: a run turned away or failed leaves no mark, and a later call simply tries again.
  co_await _runSync(false, false, QboSyncTrigger::scheduled);
}

bool QboAutoSyncService::syncedRecently(const base::Json& connection, const base::DateTime& now) {
  const auto it = connection.find("last_sync_at");
  // A missing, null or unreadable time counts as never synced, so the scheduled run is due.
  if (it == connection.end() || !it->is_string()) return false;
  const auto last = base::DateTime::tryParse(it->get<std::string>());
  // Exactly 30 minutes is already due. A last sync ahead of this clock gives a negative difference
  // and counts as recent.
  return last && now.difference(*last) < kScheduledEvery;
}

base::Future<void> QboAutoSyncService::_runSync(bool force, bool pushOnly, QboSyncTrigger trigger) {
  // A forced run that meets another is not queued; it leaves its mark and returns.
  if (running_) {
    if (force) co_await markDirty(trigger);
    co_return;
  }
  const std::int64_t nowMicros = base::Clock::current().monotonicMicros();
  if (!force && lastRunAtMicros_ && nowMicros - *lastRunAtMicros_ < kMinGap.count()) co_return;
  // Set before the checks below, and by forced runs too, so even an attempt that stops at one of
  // them holds back unforced runs for 120 s.
  lastRunAtMicros_ = nowMicros;

  auto& auth = AuthService::instance();
  if (!auth.currentUser() || !auth.canManageOrganization()) co_return;
  const auto org = auth.currentOrganizationId();
  if (!org) co_return;
  // A failed read ends the run and reaches whoever started it.
  const auto connection = co_await QboSyncService::instance().getConnection();
  // Another organization became current meanwhile: nothing of it was checked, and this one's
  // flag waits until it is current again.
  if (auth.currentOrganizationId() != org) co_return;
  if (!connection || !connection->is_object()) co_return;
  const auto realm = connection->find("realm_id");
  if (realm == connection->end() || realm->is_null()) co_return;
  const auto enabled = connection->find("sync_enabled");
  // Automatic sync has to be switched on explicitly: a missing or null sync_enabled counts as off.
  if (enabled == connection->end() || !enabled->is_boolean() || !enabled->get<bool>()) co_return;
  if (!force && trigger == QboSyncTrigger::scheduled &&
      syncedRecently(*connection, base::DateTime::now()))
    co_return;

  // Checked again because another run may have started while the connection was being read.
  // Nothing may wait between this check and setting running_, or two runs could both pass.
  if (running_) {
    if (force) co_await markDirty(trigger);
    co_return;
  }
  running_ = true;
  // Cleared however the run ends.
  struct Running {
    bool& flag;
    ~Running() { flag = false; }
  } running{running_};

  // Empty means success. A message returned by the sync and an exception thrown by it end up here
  // alike, so both take the failure path below.
  std::optional<std::string> error;
  try {
    auto& sync = QboSyncService::instance();
    error = co_await (pushOnly ? sync.syncPush() : sync.syncBoth());
  } catch (...) {
    error = base::describeError(std::current_exception());
  }
  // The flag of the organization synced, even if another has become current since.
  if (!error) {
    co_await clearDirtyOf(*org);
    co_await AnalyticsService::instance().track(
        "qbo_sync_triggered", {{"trigger", triggerName(trigger)}, {"push_only", pushOnly}});
    co_return;
  }
  base::debugConsole("QboAutoSyncService[" + printedTrigger(trigger) + "]: " + *error);
  // The flag makes the next recovery try again.
  if (force) co_await markDirtyOf(*org, trigger);
}

namespace {

using namespace ui;

class QboAutoSyncObserverWidget : public StatefulWidget {
 public:
  explicit QboAutoSyncObserverWidget(QboAutoSyncObserverProps p) : props(std::move(p)) {}
  std::shared_ptr<StateBase> createState() const override;
  QboAutoSyncObserverProps props;
};

class QboAutoSyncObserverState : public State<QboAutoSyncObserverWidget> {
 public:
  // Every window listens to the lifecycle, while the sign-in listener and the start-up catch-up
  // are added for the main window only.
  void initState() override {
    service_ = widget().props.service ? widget().props.service : &QboAutoSyncService::instance();
    lifecycle_ = Binding::instance().addLifecycleListener([this](AppLifecycleState s) {
      switch (s) {
        case AppLifecycleState::resumed:
          catchUp();
          break;
        case AppLifecycleState::inactive:
          break;
        case AppLifecycleState::hidden:
        case AppLifecycleState::paused:
        case AppLifecycleState::detached:
          base::unawaited(service_->syncOnAppBackground());
          break;
      }
    });
    if (!widget().props.mainWindow) return;
    authListener_ = AuthService::instance().addListener([this] {
      if (AuthService::instance().currentUser()) catchUp();
    });
    // The frame may end after this state is disposed, so the callback holds the shared alive flag
    // and the service pointer instead of this.
    Binding::instance().addPostFrameCallback([alive = alive_, service = service_] {
      if (!*alive) return;
      // The service is passed as an argument because the lambda object is gone once the coroutine
      // suspends, while parameters live on in its frame.
      base::unawaited([](QboAutoSyncService* s) -> base::Future<void> {
        co_await s->recoverPendingSync();
        // Runs after the recovery has ended. If that made a push, the gap turns this call away; if
        // nothing was owed, the scheduled sync gets its turn.
        co_await s->maybeRun();
      }(service));
    });
  }

  void dispose() override {
    *alive_ = false;
    // Zero means no sign-in listener was added, as in windows other than the main one.
    if (authListener_) AuthService::instance().removeListener(authListener_);
    Binding::instance().removeLifecycleListener(lifecycle_);
  }

  Widget build(BuildContext&) override { return widget().props.child; }

 private:
  void catchUp() {
    if (!widget().props.mainWindow) return;
    // Both are started without waiting for each other; the running_ check in _runSync keeps their
    // syncs from overlapping.
    base::unawaited(service_->recoverPendingSync());
    base::unawaited(service_->maybeRun());
  }

  // Not owned: a service passed in the props must outlive this widget and the runs it started.
  QboAutoSyncService* service_ = nullptr;
  base::Listenable::ListenerId lifecycle_ = 0;
  base::Listenable::ListenerId authListener_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::shared_ptr<StateBase> QboAutoSyncObserverWidget::createState() const {
  return std::make_shared<QboAutoSyncObserverState>();
}

}  // namespace

ui::Widget QboAutoSyncObserver(QboAutoSyncObserverProps props) {
  return make<QboAutoSyncObserverWidget>(std::move(props));
}

}  // namespace app
