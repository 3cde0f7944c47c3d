// Phone time with clients: one backend `call_logs` row per logged call, the organization's phone
// rate, what a call is worth, and billing chosen calls on a new draft invoice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/models/document_line_input.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

struct LogCallOptions {
  std::string direction = "outbound";
  std::optional<double> hourlyRate;  // none: the organization's default phone rate
  std::optional<std::int64_t> jobId;
  std::optional<base::DateTime> startedAt;  // none: now
};

class CallLogService {
 public:
  static CallLogService& instance();

  // The new row's id; none without a current organization (nothing is written). A failing insert
  // reaches the caller.
  base::Future<std::optional<std::int64_t>> logCall(bool billable,
                                                    std::optional<std::int64_t> clientId,
                                                    std::optional<std::string> notes,
                                                    std::string phoneNumber, double durationMinutes,
                                                    LogCallOptions options = {});
  // `organizations.default_phone_rate`, 0 when unset or without an organization.
  base::Future<double> getDefaultHourlyRate();
  // The organization's calls, newest first, with the client's names where the backend can join
  // them.
  base::Future<std::vector<base::Json>> listLogs();
  // Minutes / 60 × rate, unrounded; a missing value counts as 0.
  static double callAmount(const base::Json& row);
  // Bills the calls on one new draft invoice; none on success, else the sentence to show. The
  // invoice and the marking of the calls happen together or not at all.
  base::Future<std::optional<std::string>> addToInvoice(std::vector<std::int64_t> callLogIds,
                                                        std::int64_t clientId);

  // The start plus the duration rounded to whole minutes, halves away from zero.
  static base::DateTime endedAt(base::DateTime startedAt, double durationMinutes);
  // One line per call row, in the rows' order: hours × the call's rate.
  static std::vector<DocumentLineInput> invoiceLines(const std::vector<base::Json>& rows);

 private:
  CallLogService() = default;
};

}  // namespace app
