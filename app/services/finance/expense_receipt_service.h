// Expense receipts filed for reimbursement, loose or on a trip or project report: their photos in
// the private "expense-receipts" bucket, the approval tier an amount gets, submission and review.
// The backend decides tiers and statuses and applies the review gate; this service files, asks
// and reports what follows (usage events, the accounting sync).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// A photo picked on the screen and not stored yet.
struct ExpenseReceiptImage {
  std::string bytes;
  std::string fileName;
};

// What the new trip or project dialog gives.
struct ExpenseReportDraft {
  std::string title;
  std::string kind = "trip";  // "trip" or "project"
  std::optional<std::string> purpose;
  std::optional<std::int64_t> jobId;
};

struct ExpenseReceiptOptions {
  std::optional<std::string> barcode;
  // A photo stored already: nothing is uploaded.
  std::optional<std::string> existingImageUrl;
  std::vector<ExpenseReceiptImage> images;
  std::optional<std::int64_t> jobId;
  // The open report the receipt goes on; none files it loose.
  std::optional<std::int64_t> reportId;
};

class ExpenseReceiptService {
 public:
  static ExpenseReceiptService& instance();

  static constexpr const char* kBucket = "expense-receipts";
  static constexpr int kLinkSeconds = 3600;

  // The organization's 40 newest jobs (id, title); empty on any failure.
  base::Future<std::vector<base::Json>> listJobs();
  // Newest first; backend failures reach the caller.
  base::Future<std::vector<base::Json>> listReports();
  // Latest expense date first, each with "image_count" when the photo rows could be counted.
  base::Future<std::vector<base::Json>> listReceipts();
  // The new open report's id; none without an organization, a user or a title.
  base::Future<std::optional<std::int64_t>> createReport(ExpenseReportDraft draft);
  // The new receipt's id; none without an organization or a user. A report that takes no more
  // receipts is thrown as std::logic_error with the sentence to show.
  base::Future<std::optional<std::int64_t>> submitReceipt(std::string category,
                                                          std::optional<std::string> description,
                                                          base::DateTime expenseDate,
                                                          std::optional<std::string> merchantName,
                                                          Money amount,
                                                          ExpenseReceiptOptions options = {});
  // Each answers none when done, else the sentence to show.
  base::Future<std::optional<std::string>> submitReport(std::int64_t reportId);
  base::Future<std::optional<std::string>> updateStatus(std::int64_t receiptId,
                                                        std::string status);
  base::Future<std::optional<std::string>> updateReportStatus(std::int64_t reportId,
                                                              std::string status);

  // Stores the photo under the organization's folder, at a new name each time, and gives its
  // path in the bucket; rows keep that path, since the bucket's public links never open.
  // Failures reach the caller.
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
