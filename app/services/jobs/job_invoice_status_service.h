// The one place that changes a job's invoiced flag: the local row first, then the backend in the
// background (left to the job sync when it cannot be reached), and a notice to listeners.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/services/sync/sync_context.h"
#include "base/change_notifier.h"
#include "base/clock.h"
#include "base/future.h"

namespace app {

class JobInvoiceStatusService : public base::ChangeNotifier {
 public:
  using ContextSource = std::function<base::Future<SyncContext>()>;
  // Asks for a job sync pass (force, push only).
  using SyncRequest = std::function<void(bool force, bool pushOnly)>;

  // The app's own, asking JobAutoSyncService.
  static JobInvoiceStatusService& instance();
  JobInvoiceStatusService(ContextSource context, SyncRequest requestSync);

  // Completes once the local row is written (a failure of that write reaches the caller); the
  // backend write goes on afterwards. Marking invoiced also completes the job.
  base::Future<void> setInvoiced(bool invoiced, std::string jobId);
  // After an invoice was made for a backend job. Never fails.
  base::Future<void> markInvoicedForSupabaseJobId(std::int64_t supabaseJobId);
  // Never fails; a backend write that fails or takes longer than the limit asks for a push.
  base::Future<void> _pushInvoicedToCloud(bool invoiced, std::string jobId);

  static constexpr base::Duration kCloudLimit = std::chrono::seconds(5);

 private:
  ContextSource context_;
  SyncRequest requestSync_;
};

}  // namespace app
