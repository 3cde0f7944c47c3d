/*
 * Files expense receipts and reports for the signed-in organization in Supabase, stores their
 * photos and sends reviews to backend procedures. A filed receipt passes through a fixed order:
 * the report is checked, photos are uploaded, the receipt is inserted with the first photo's path,
 * and photo rows follow because they need the new id. Analytics come next, and an approved result
 * raises the accounting event. On that path the status comes from the backend's answer; the local
 * approval rule serves receipts that are only prepared here, whose follow-up is a separate call
 * once they are filed.
 */
#include "app/services/finance/expense_receipt_service.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/expenses/expense_report.h"
#include "app/services/accounting/qbo_auto_sync_service.h"
#include "app/services/foundation/analytics_service.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/text_format.h"
#include "base/debug_log.h"
#include "base/secure_random.h"

namespace app {
namespace {

// Only an absent text becomes null; an empty one is stored as an empty text. Use blankAsNone first
// where blanks should count as absent.
base::Json someText(const std::optional<std::string>& text) {
  return text ? base::Json(*text) : base::Json();
}

// An answer that is not an array gives an empty list, so callers can loop over the result without
// checking its type.
std::vector<base::Json> rowsOf(const base::Json& answer) {
  std::vector<base::Json> out;
  if (answer.is_array())
    for (const auto& row : answer) out.push_back(row);
  return out;
}

// Tells a text from every other JSON value. The review procedures answer with a text when they
// refuse, so none here means there was no refusal.
std::optional<std::string> textAnswer(const base::Json& answer) {
  if (answer.is_string()) return answer.get<std::string>();
  return std::nullopt;
}

// A text that trims to nothing becomes none, so a purpose of three spaces is stored as null.
std::optional<std::string> blankAsNone(const std::optional<std::string>& text) {
  std::string trimmed = trimmedText(text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// A UUID has 32 hex digits once its hyphens are gone. The first 12 come before the version digit,
// so all of them are random, 48 bits in total.
std::string randomPart() {
  std::string id = base::uuidV4();
  std::erase(id, '-');
  return id.substr(0, 12);
}

// Gives the calendar day on the user's clock. At 23:30 five hours behind UTC, the UTC date would
// already be the next day.
std::string localDate(const base::DateTime& moment) {
  const auto local = moment.toLocal();
  // Ten characters and the terminator fit in 16 bytes, and snprintf cuts off anything longer.
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.year(), local.month(), local.day());
  return text;
}

}  // namespace

// Each limit still belongs to the lower tier, and the smaller of the manager and owner limits
// decides where "owner" begins. With limits of 50, 200 and 500, an amount of 50 is "auto", 200 is
// "manager" and 200.01 is "owner". The automatic test comes first, so it wins even if another
// limit is set below it.
ExpenseApproval resolveExpenseApproval(Money amount, const OrgWorkflowSettings& settings) {
  if (amount <= settings.reimbursementAutoApproveUnderUsd) return {"auto", "approved"};
  if (amount > settings.reimbursementRequireOwnerOverUsd ||
      amount > settings.reimbursementManagerApproveLimitUsd)
    return {"owner", "submitted"};
  return {"manager", "submitted"};
}

// The object is created once on first use and not freed, so it remains valid for work that still
// runs while the program exits.
ExpenseReceiptService& ExpenseReceiptService::instance() {
  static auto* service = new ExpenseReceiptService();
  return *service;
}

// Takes the part after the last dot in lower case: "front.JPG" gives "jpg" and "a.b.png" gives
// "png". A name without a dot is treated as a JPEG photo.
std::string ExpenseReceiptService::extensionOf(const std::string& fileName) {
  const auto dot = fileName.rfind('.');
  if (dot == std::string::npos) return "jpg";
  std::string ext = fileName.substr(dot + 1);
  // The cast matters: passing a negative char to tolower is undefined, and bytes of non-ASCII
  // names can be negative.
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Expects the lower-case form without a dot that extensionOf returns. "jpg" and "jpeg" have no
// line of their own and take the last return.
std::string ExpenseReceiptService::contentTypeFor(const std::string& extension) {
  if (extension == "png") return "image/png";
  if (extension == "webp") return "image/webp";
  if (extension == "gif") return "image/gif";
  if (extension == "pdf") return "application/pdf";
  return "image/jpeg";
}

// Returns the path inside the bucket, not an address that can be opened; receiptImageLink turns it
// into one. The parameters are taken by value because the coroutine may outlive the caller's own
// strings.
base::Future<std::string> ExpenseReceiptService::uploadReceiptImage(std::string bytes,
                                                                    std::string fileName,
                                                                    std::string organizationId) {
  const std::string ext = extensionOf(fileName);
  // The random part keeps two photos of one millisecond apart; nothing is ever overwritten.
  const std::string path = organizationId + "/" +
                           std::to_string(base::DateTime::nowUtc().millisecondsSinceEpoch()) +
                           "-" + randomPart() + "." + ext;
  co_await SupaLoom::client()->storage().from(kBucket).upload(
      path, std::move(bytes),
      {.contentType = contentTypeFor(ext), .cacheControl = "3600", .upsert = false});
  co_return path;
}

base::Future<std::vector<base::Json>> ExpenseReceiptService::listJobs() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::vector<base::Json>{};
  try {
    auto query = SupaLoom::client()->from("jobs");
    query.select("id,title").eq("organization_id", *org).order("id").limit(40);
    co_return rowsOf(co_await query.execute());
  } catch (const std::exception& e) {
    // A failed read is logged and looks like an organization without jobs, so callers cannot tell
    // the two apart.
    base::debugConsole(std::string("ExpenseReceiptService.listJobs: ") + e.what());
    co_return std::vector<base::Json>{};
  }
}

base::Future<std::vector<base::Json>> ExpenseReceiptService::listReports() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::vector<base::Json>{};
  // Unlike listJobs, a failed query here reaches the caller as an exception. Ordering by id as
  // well keeps reports with equal creation times in a stable order.
  auto query = SupaLoom::client()->from("expense_reports");
  query.select("*").eq("organization_id", *org).order("created_at").order("id");
  co_return rowsOf((co_await query.listAll()).toJson());
}

base::Future<std::vector<base::Json>> ExpenseReceiptService::listReceipts() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::vector<base::Json>{};
  auto query = SupaLoom::client()->from("expense_receipts");
  query.select("*").eq("organization_id", *org).order("expense_date").order("id");
  auto receipts = rowsOf((co_await query.listAll()).toJson());
  // The photo count is an extra. If this second query fails, the receipts are still returned, so
  // readers must allow for a missing image_count.
  try {
    auto images = SupaLoom::client()->from("expense_receipt_images");
    images.select("id,receipt_id").eq("organization_id", *org).order("id");
    std::map<std::int64_t, std::int64_t> counts;
    for (const auto& row : (co_await images.listAll()).toJson())
      if (const auto id = expenseKey(row.value("receipt_id", base::Json()))) ++counts[*id];
    for (auto& receipt : receipts) {
      const auto id = expenseKey(receipt.value("id", base::Json()));
      const auto it = id ? counts.find(*id) : counts.end();
      // Photo rows decide the count when there are some: two rows for a receipt give 2. Otherwise
      // the count is worked out from the receipt itself, which covers one that has an address but
      // no photo rows.
      receipt["image_count"] = it != counts.end() ? it->second : expenseImageCount(receipt);
    }
  } catch (const std::exception& e) {
    base::debugConsole(std::string("ExpenseReceiptService.listReceipts: ") + e.what());
  }
  co_return receipts;
}

base::Future<std::optional<std::int64_t>> ExpenseReceiptService::createReport(
    ExpenseReportDraft draft) {
  const auto org = AuthService::instance().currentOrganizationId();
  const auto& user = AuthService::instance().currentUser();
  const std::string title = trimmedText(draft.title);
  // None means that nothing was written, because there is no session or the title trims to
  // nothing. A failure in the database throws instead.
  if (!org || !user || title.empty()) co_return std::nullopt;
  auto insert = SupaLoom::client()->from("expense_reports");
  // Any kind other than "project" is stored as "trip". The report starts as a draft, and
  // submitReport moves it on.
  insert
      .insert({{"organization_id", *org},
               {"submitted_by", user->id},
               {"title", title},
               {"kind", draft.kind == "project" ? "project" : "trip"},
               {"purpose", someText(blankAsNone(draft.purpose))},
               {"job_id", draft.jobId ? base::Json(*draft.jobId) : base::Json()},
               {"start_date", localDate(base::DateTime::now())},
               {"status", "draft"}})
      .select("id");
  const auto row = co_await insert.single();
  co_return expenseKey(row.value("id", base::Json()));
}

base::Future<std::optional<std::int64_t>> ExpenseReceiptService::submitReceipt(
    std::string category, std::optional<std::string> description, base::DateTime expenseDate,
    std::optional<std::string> merchantName, Money amount, ExpenseReceiptOptions options) {
  const auto images = options.images;
  const auto org = AuthService::instance().currentOrganizationId();
  // A copy, not a reference: the coroutine is suspended during the uploads before the user's id is
  // read, and the session may change in between.
  const auto user = AuthService::instance().currentUser();
  if (!org || !user) co_return std::nullopt;
  // Checked before any upload, so a closed report stops the receipt while nothing has been stored
  // yet.
  if (options.reportId) {
    auto read = SupaLoom::client()->from("expense_reports");
    read.select("status").eq("id", *options.reportId).eq("organization_id", *org).limit(1);
    const auto report = co_await read.maybeSingle();
    // Two cases are kept apart here: no status means the report was not found, while an empty one
    // means the report exists but its status is not a text.
    std::optional<std::string> status;
    if (report) status = textAnswer(report->value("status", base::Json())).value_or("");
    // Thrown and not returned as none, so the caller gets a reason it can show.
    if (const auto block = receiptAddBlock(true, status)) throw std::logic_error(*block);
  }

  std::vector<std::pair<std::string, std::string>> photos;  // file name, stored path
  std::optional<std::string> imageAddress = options.existingImageUrl;
  // An empty address counts as no address, so new photos are still uploaded. With a real one, the
  // new photos are ignored.
  const bool existing = options.existingImageUrl && !options.existingImageUrl->empty();
  if (existing || images.empty()) {
    if (existing) photos.emplace_back("receipt.jpg", *options.existingImageUrl);
  } else {
    // Photos are uploaded one after another in the order given. That order becomes sort_order, and
    // the first path becomes the receipt's own address. An upload that throws ends the call before
    // the receipt is inserted.
    for (const auto& image : images) {
      const std::string path = co_await uploadReceiptImage(image.bytes, image.fileName, *org);
      if (!path.empty()) photos.emplace_back(image.fileName, path);
    }
    if (!photos.empty()) imageAddress = photos.front().second;
  }

  // The backend decides the tier and status from the organization's thresholds.
  auto insert = SupaLoom::client()->from("expense_receipts");
  insert
      .insert({{"organization_id", *org},
               {"submitted_by", user->id},
               {"amount", amount.toJson()},
               {"expense_date", localDate(expenseDate)},
               {"merchant_name", someText(merchantName)},
               {"category", category},
               {"description", someText(description)},
               {"barcode_scanned", someText(options.barcode)},
               {"job_id", options.jobId ? base::Json(*options.jobId) : base::Json()},
               {"client_id", nullptr},
               {"receipt_image_url", someText(imageAddress)},
               {"report_id", options.reportId ? base::Json(*options.reportId) : base::Json()}})
      .select("id,status,approval_tier");
  // The insert sends neither status nor tier, so the returned row is the only source for what was
  // decided.
  const auto stored = co_await insert.single();
  const auto id = expenseKey(stored.value("id", base::Json()));
  const std::string status = textAnswer(stored.value("status", base::Json())).value_or("");

  if (id && !photos.empty()) {
    base::Json rows = base::Json::array();
    for (std::size_t i = 0; i < photos.size(); ++i)
      rows.push_back({{"organization_id", *org},
                      {"receipt_id", *id},
                      {"image_url", photos[i].second},
                      {"file_name", photos[i].first},
                      {"sort_order", static_cast<std::int64_t>(i)}});
    // The receipt is already stored by now. An exception here would make a filed receipt look
    // failed and invite filing it twice, so the error is only logged; the receipt still holds the
    // first photo's address.
    try {
      auto photoRows = SupaLoom::client()->from("expense_receipt_images");
      photoRows.insert(std::move(rows));
      co_await photoRows.execute();
    } catch (const std::exception& e) {
      base::debugConsole(std::string("ExpenseReceiptService.submitReceipt: ") + e.what());
    }
  }

  const std::int64_t imageCount = !photos.empty() ? static_cast<std::int64_t>(photos.size())
                                                  : (imageAddress ? 1 : 0);
  // A receipt on a report is tracked with the tier "report", because it has no tier of its own
  // until the report is submitted.
  co_await AnalyticsService::instance().track(
      "expense_submitted",
      {{"amount", amount.toJson()},
       {"category", category},
       {"approval_tier", options.reportId ? base::Json("report")
                                          : stored.value("approval_tier", base::Json())},
       {"report_id", options.reportId ? base::Json(*options.reportId) : base::Json()},
       {"image_count", imageCount}});
  // Covers only receipts approved at filing, such as a small amount under the automatic limit.
  // Later approvals raise the same event from submitReport or review.
  if (status == "approved")
    QboAutoSyncService::instance().onFinancialEvent(QboSyncTrigger::expenseApproved);
  co_return id;
}

// A returned text is the reason for a refusal, and none means success. In createReport and
// submitReceipt it is the other way round: none means nothing was filed.
base::Future<std::optional<std::string>> ExpenseReceiptService::submitReport(
    std::int64_t reportId) {
  if (!AuthService::instance().currentOrganizationId())
    co_return "Sign in before submitting a report.";
  const base::Json answer =
      co_await SupaLoom::client()->rpc("submit_expense_report", {{"p_report_id", reportId}});
  // This procedure answers with an object, and a "message" in it means the report was refused.
  // Analytics and the accounting event must come after this check.
  if (const auto message = textAnswer(answer.value("message", base::Json()))) co_return message;
  const base::Json tier = answer.value("approval_tier", base::Json());
  co_await AnalyticsService::instance().track(
      "expense_report_submitted", {{"report_id", reportId},
                                   {"amount", answer.value("amount", base::Json())},
                                   {"receipts", answer.value("receipts", base::Json())},
                                   {"approval_tier", tier}});
  // A report can be approved as soon as it is submitted, in which case no review follows that
  // could raise the event.
  if (answer.value("status", base::Json()) == "approved")
    QboAutoSyncService::instance().onFinancialEvent(QboSyncTrigger::expenseApproved);
  co_return std::nullopt;
}

namespace {

// A review runs in the backend, which applies the gate; what follows a written one is ours.
base::Future<std::optional<std::string>> review(const char* procedure, const char* idKey,
                                                std::int64_t id, std::string status) {
  // The key serves twice: "receipt_id" becomes the argument "p_receipt_id" here and stays without
  // the prefix in the analytics below.
  const base::Json answer = co_await SupaLoom::client()->rpc(
      procedure, {{std::string("p_") + idKey, id}, {"p_status", status}});
  // Here the answer itself is the refusal, for example "Receipt not found.", while
  // submit_expense_report wraps its text in an object. Anything that is not a text counts as
  // written.
  if (const auto message = textAnswer(answer)) co_return message;
  co_await AnalyticsService::instance().track("expense_status_changed",
                                              {{idKey, id}, {"status", status}});
  // Reimbursed raises the same event as approved; a rejection raises none.
  if (status == "approved" || status == "reimbursed")
    QboAutoSyncService::instance().onFinancialEvent(QboSyncTrigger::expenseApproved);
  co_return std::nullopt;
}

}  // namespace

base::Future<std::optional<std::string>> ExpenseReceiptService::updateStatus(
    std::int64_t receiptId, std::string status) {
  // The two names are passed to a coroutine as bare pointers and read after it has been suspended,
  // so they must be string literals or live as long.
  return review("review_expense_receipt", "receipt_id", receiptId, std::move(status));
}

base::Future<std::optional<std::string>> ExpenseReceiptService::updateReportStatus(
    std::int64_t reportId, std::string status) {
  return review("review_expense_report", "report_id", reportId, std::move(status));
}

// Accepts both a bare path and a full public address. An address containing "/object/public/", the
// bucket and "org/a.jpg" is cut down to "org/a.jpg"; a path without that marker is used as it is.
// The signed link expires after kLinkSeconds, so store the path and not the link.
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

// Builds the receipt's fields without writing anything. Status and tier come from
// resolveExpenseApproval and the organization's settings, since no backend answer exists at this
// point. The result names neither the organization nor the submitter.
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

// Does for a receipt filed by other means what submitReceipt does after its insert. Call it only
// once the receipt is stored, because an approved status raises the accounting event.
base::Future<void> ExpenseReceiptService::afterReceiptFiled(const base::Json& receipt) {
  const std::string status = receipt.value("status", "");
  // A null address counts as no image. The row carries at most one address, so the tracked count
  // is 0 or 1.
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
