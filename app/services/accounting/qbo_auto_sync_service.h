// Automatic accounting sync: money-moving events ask for a push 2 seconds after the last of them,
// leaving the foreground pushes at once, and start-up, resume and sign-in changes retry a push that
// did not finish and run a two-way sync when the last one is over 30 minutes old. A pending-push
// flag per organization in the preferences outlives a crash or a closed app. Only an owner or admin
// of an organization with automatic sync on ever syncs; for everybody else the flag is only marked.
#pragma once

#include <optional>
#include <string>

#include "base/clock.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"
#include "engine/core/widget.h"

namespace app {

class InvoiceService;

enum class QboSyncTrigger {
  invoiceSent,
  paymentRecorded,
  invoicePaid,
  estimateSent,
  purchaseOrderSent,
  purchaseOrderPaid,
  expenseApproved,
  appClose,
  crashRecovery,
  scheduled,
};

// "paymentRecorded"; its printed form in console lines is "QboSyncTrigger.paymentRecorded".
std::string triggerName(QboSyncTrigger trigger);
std::string printedTrigger(QboSyncTrigger trigger);

class QboAutoSyncService {
 public:
  static constexpr const char* kPendingPrefix = "qbo_pending_push_";
  static constexpr base::Duration kDebounce = std::chrono::seconds(2);
  static constexpr base::Duration kMinGap = std::chrono::seconds(120);
  static constexpr base::Duration kScheduledEvery = std::chrono::minutes(30);

  static QboAutoSyncService& instance();

  // Records that a push is owed, why and when, under the current organization's keys; does
  // nothing without an organization.
  static base::Future<void> markDirty(QboSyncTrigger trigger);
  // The app's error hooks: marks with appClose without waiting. A failure of the mark itself is
  // only printed, since handing it back to the hooks would call them again without end.
  static void markDirtyAfterError();

  // Marks the flag and asks for a push kDebounce after the last of a burst of events, under the
  // latest event's trigger. Returns at once.
  void onFinancialEvent(QboSyncTrigger trigger);
  // The invoice service's money events (sent, paid, a payment) become events of this sync.
  void listenTo(InvoiceService& invoices);
  // The app left the foreground: the waiting push goes now.
  base::Future<void> syncOnAppBackground();
  // Pushes when the organization's flag is set.
  base::Future<void> recoverPendingSync();
  // A two-way sync when the last one is old enough.
  base::Future<void> maybeRun();

  // Whether a scheduled run waits: the connection's last_sync_at parses and lies less than
  // kScheduledEvery before now.
  static bool syncedRecently(const base::Json& connection, const base::DateTime& now);

  bool isRunning() const { return running_; }
  // The run the debounce timer started last (tests wait for it); ready when none.
  base::Future<void> debouncedRun() const { return debouncedRun_; }

  base::Future<void> _runSync(bool force, bool pushOnly, QboSyncTrigger trigger);
  static base::Future<void> _clearDirty();

 private:
  static base::Future<void> markDirtyOf(std::string organizationId, QboSyncTrigger trigger);
  static base::Future<void> clearDirtyOf(std::string organizationId);

  std::optional<std::int64_t> lastRunAtMicros_;  // monotonic
  bool running_ = false;
  base::Timer debounce_;
  std::optional<QboSyncTrigger> pendingTrigger_;
  base::Future<void> debouncedRun_ = base::readyFuture();
};

struct QboAutoSyncObserverProps {
  ui::Widget child;
  // Recovery and the scheduled sync run in the main window only; every window pushes when it
  // leaves the foreground.
  bool mainWindow = true;
  // The service it feeds; the app's own when null.
  QboAutoSyncService* service = nullptr;
};

// Sits around the app and feeds the accounting sync its lifecycle and sign-in changes.
ui::Widget QboAutoSyncObserver(QboAutoSyncObserverProps props);

}  // namespace app
