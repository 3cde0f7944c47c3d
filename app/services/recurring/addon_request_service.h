// The office's side of customers' add-on requests: list a job's requests, price one (and text the
// price), record an answer heard another way, bill an approved one on an invoice of its own, and
// dismiss one. The backend writes the requests and decides every move under the row's lock;
// billing marks the request invoiced in the invoice's own transaction, so it is billed once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/models/job_addon_request.h"
#include "base/future.h"

namespace app {

class AddonRequestService {
 public:
  static AddonRequestService& instance();
  virtual ~AddonRequestService() = default;

  // Newest first. Backend failures reach the caller.
  virtual base::Future<std::vector<JobAddonRequest>> listForJob(std::int64_t jobId);
  // Saves the price and, when asked, texts it to the customer. None on success, else the
  // sentence to show; once the price is saved a sentence says only why no text went out.
  virtual base::Future<std::optional<std::string>> quote(std::int64_t requestId, double price,
                                                         std::optional<std::string> note,
                                                         bool sendText);
  virtual base::Future<std::optional<std::string>> decide(bool approved, std::int64_t requestId,
                                                          std::optional<std::string> reason);
  virtual base::Future<std::optional<std::string>> bill(std::int64_t requestId);
  virtual base::Future<void> dismiss(std::int64_t requestId);

  static constexpr const char* kSelect =
      "id, organization_id, job_id, client_id, recurrence_id, source, request_text, status, "
      "price, price_note, quoted_at, decided_at, decided_via, decline_reason, invoice_id, "
      "created_at, jobs:job_id (title, scheduled_date)";

  static constexpr const char* kQuoteFailed = "Could not save that price.";
  static constexpr const char* kNoClientToText = "No customer on this request to text.";
  static constexpr const char* kOptedOut =
      " opted out of texts. Ask them another way and record the answer here.";
  static constexpr const char* kNoPhone =
      "No mobile number on file. Ask them another way and record the answer here.";
  static constexpr const char* kDecideFailed = "Could not record that answer.";
  static constexpr const char* kGone = "That request no longer exists.";
  static constexpr const char* kNotApproved = "The customer has not approved this yet.";
  static constexpr const char* kNoAmount = "There is no amount to bill.";
  static constexpr const char* kNoClient = "No customer on this request.";
  static constexpr const char* kBillFailed = "Could not create the invoice.";

 private:
  base::Future<std::optional<JobAddonRequest>> byId(std::int64_t requestId);
};

}  // namespace app
