// Expense receipts filed for reimbursement: their photos in the private "expense-receipts"
// bucket, the approval tier an amount gets, and the receipt row the fleet files with a personally
// paid expense.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/services/settings/org_workflow_settings_service.h"
#include "app/utils/money.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

struct ExpenseApproval {
  std::string approvalTier;  // "auto", "manager" or "owner"
  std::string status;        // "approved" or "submitted"
  bool operator==(const ExpenseApproval&) const = default;
};

ExpenseApproval resolveExpenseApproval(Money amount, const OrgWorkflowSettings& settings);

class ExpenseReceiptService {
 public:
  static ExpenseReceiptService& instance();

  static constexpr const char* kBucket = "expense-receipts";
  static constexpr int kLinkSeconds = 3600;

  // Stores the photo under the organization's folder and gives its path in the bucket; rows
  // keep that path, since the bucket's public links never open. Failures reach the caller.
  base::Future<std::string> uploadReceiptImage(std::string bytes, std::string fileName,
                                               std::string organizationId);
  // A link that opens the stored photo for a while; none for an empty value. A public link
  // written by an older version is signed by its path too.
  base::Future<std::optional<std::string>> receiptImageLink(std::optional<std::string> stored);

  // The columns of a loose receipt, its status and tier by the organization's thresholds.
  base::Future<base::Json> looseReceipt(std::string category,
                                        std::optional<std::string> description,
                                        base::DateTime expenseDate,
                                        std::optional<std::string> merchantName, Money amount,
                                        std::optional<std::string> imagePath);
  // What follows a receipt filed: its usage event, and the accounting sync when it is approved.
  base::Future<void> afterReceiptFiled(const base::Json& receipt);

  static std::string contentTypeFor(const std::string& extension);
  static std::string extensionOf(const std::string& fileName);

 private:
  ExpenseReceiptService() = default;
};

}  // namespace app
