#include "app/services/finance/expense_receipt_service.h"

#include <cctype>
#include <cstdio>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/accounting/qbo_auto_sync_service.h"
#include "app/services/foundation/analytics_service.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/text_format.h"

namespace app {
namespace {

base::Json someText(const std::optional<std::string>& text) {
  return text ? base::Json(*text) : base::Json();
}

std::string localDate(const base::DateTime& moment) {
  const auto local = moment.toLocal();
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.year(), local.month(), local.day());
  return text;
}

}  // namespace

ExpenseApproval resolveExpenseApproval(Money amount, const OrgWorkflowSettings& settings) {
  if (amount <= settings.reimbursementAutoApproveUnderUsd) return {"auto", "approved"};
  if (amount > settings.reimbursementRequireOwnerOverUsd ||
      amount > settings.reimbursementManagerApproveLimitUsd)
    return {"owner", "submitted"};
  return {"manager", "submitted"};
}

ExpenseReceiptService& ExpenseReceiptService::instance() {
  static auto* service = new ExpenseReceiptService();
  return *service;
}

std::string ExpenseReceiptService::extensionOf(const std::string& fileName) {
  const auto dot = fileName.rfind('.');
  if (dot == std::string::npos) return "jpg";
  std::string ext = fileName.substr(dot + 1);
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::string ExpenseReceiptService::contentTypeFor(const std::string& extension) {
  if (extension == "png") return "image/png";
  if (extension == "webp") return "image/webp";
  if (extension == "gif") return "image/gif";
  if (extension == "pdf") return "application/pdf";
  return "image/jpeg";
}

base::Future<std::string> ExpenseReceiptService::uploadReceiptImage(std::string bytes,
                                                                    std::string fileName,
                                                                    std::string organizationId) {
  const std::string ext = extensionOf(fileName);
  const std::string path = organizationId + "/" +
                           std::to_string(base::DateTime::nowUtc().millisecondsSinceEpoch()) + "." +
                           ext;
  co_await SupaLoom::client()->storage().from(kBucket).upload(
      path, std::move(bytes),
      {.contentType = contentTypeFor(ext), .cacheControl = "3600", .upsert = true});
  co_return path;
}

base::Future<std::optional<std::string>> ExpenseReceiptService::receiptImageLink(
    std::optional<std::string> stored) {
  std::string path = trimmedText(stored);
  if (path.empty()) co_return std::nullopt;
  const std::string marker = std::string("/object/public/") + kBucket + "/";
  if (const auto at = path.find(marker); at != std::string::npos)
    path = path.substr(at + marker.size());
  co_return co_await SupaLoom::client()->storage().from(kBucket).createSignedUrl(path,
                                                                                 kLinkSeconds);
}

base::Future<base::Json> ExpenseReceiptService::looseReceipt(
    std::string category, std::optional<std::string> description, base::DateTime expenseDate,
    std::optional<std::string> merchantName, Money amount, std::optional<std::string> imagePath) {
  const auto settings = co_await OrgWorkflowSettingsService::instance().getSettings();
  const auto approval = resolveExpenseApproval(amount, settings);
  co_return base::Json{{"amount", amount.toJson()},
                       {"expense_date", localDate(expenseDate)},
                       {"merchant_name", someText(merchantName)},
                       {"category", category},
                       {"description", someText(description)},
                       {"barcode_scanned", nullptr},
                       {"job_id", nullptr},
                       {"receipt_image_url", someText(imagePath)},
                       {"status", approval.status},
                       {"approval_tier", approval.approvalTier}};
}

base::Future<void> ExpenseReceiptService::afterReceiptFiled(const base::Json& receipt) {
  const std::string status = receipt.value("status", "");
  const bool hasImage = receipt.value("receipt_image_url", base::Json()).is_string();
  co_await AnalyticsService::instance().track(
      "expense_submitted", {{"amount", receipt.value("amount", base::Json())},
                            {"category", receipt.value("category", base::Json())},
                            {"approval_tier", receipt.value("approval_tier", base::Json())},
                            {"report_id", nullptr},
                            {"image_count", hasImage ? 1 : 0}});
  if (status == "approved")
    QboAutoSyncService::instance().onFinancialEvent(QboSyncTrigger::expenseApproved);
}

}  // namespace app
