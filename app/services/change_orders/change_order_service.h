// Change orders of a job on the backend: numbering per job, the status steps, and billing an
// approved one on a new draft invoice. The backend allows only owners and admins to approve or
// decline, and only the step from each status to its next.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/change_orders.h"
#include "base/future.h"

namespace app {

class ChangeOrderService {
 public:
  static ChangeOrderService& instance();
  virtual ~ChangeOrderService() = default;

  // Newest first.
  virtual base::Future<std::vector<ChangeOrdersRow>> listForJob(std::int64_t jobId);
  // Numbered one above the job's count; a number another user took meanwhile makes it try the
  // next one.
  virtual base::Future<ChangeOrdersRow> create(std::optional<double> costImpact,
                                               std::string description, std::int64_t jobId,
                                               std::optional<std::string> notes);
  virtual base::Future<void> submitForApproval(std::int64_t changeOrderId);
  virtual base::Future<void> approve(std::int64_t changeOrderId);
  virtual base::Future<void> decline(std::int64_t changeOrderId);
  // None on success, else the refusal text; a failure of the invoice itself reaches the caller.
  virtual base::Future<std::optional<std::string>> addToInvoice(std::int64_t changeOrderId,
                                                                std::int64_t clientId);

  // "CO-" + job id + "-" + the sequence padded to three digits.
  static std::string changeNumber(std::int64_t jobId, std::int64_t sequence);
  static constexpr int kNumberAttempts = 20;
};

}  // namespace app
