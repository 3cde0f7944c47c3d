// The two sheets of the invoice detail screen that take money entered by hand: a payment received
// outside the online channel, and a write-off of what will not be collected. They only collect
// the inputs; the screen checks them and writes.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/utils/money.h"
#include "base/future.h"
#include "base/time.h"
#include "engine/core/element.h"
#include "engine/widgets/pickers.h"

namespace app {

inline constexpr const char* kPaymentMethods[] = {"Cash", "Check", "Credit Card", "ACH", "Other"};
inline constexpr const char* kWriteOffReasons[] = {"Bad Debt",         "Settlement / Negotiated",
                                                   "Customer Dispute", "Discount / Goodwill",
                                                   "Billing Error",    "Other"};

inline constexpr const char* kInvalidPaymentAmount = "Enter a valid payment amount.";
inline constexpr const char* kInvalidWriteOffAmount = "Enter a valid write-off amount.";

struct RecordPaymentInput {
  std::string amount;  // as typed
  std::string method = "Cash";
  std::string checkNumber;
  std::string reference;
  std::string notes;
  base::DateTime received;
};

struct WriteOffInput {
  std::string amount;  // as typed
  std::string reason = "Bad Debt";
  std::string description;
};

// An amount above zero as the sheets' amount fields read it ("$1,250.50" too), else none.
std::optional<double> parsePositiveAmount(const std::string& text);
// The notes stored with a payment: the check number or the reference for the methods that have
// one, ahead of the typed notes; none when nothing is left.
std::optional<std::string> composePaymentNotes(const RecordPaymentInput& input);
// The typed description for "Other" when there is one, else the chosen reason.
std::string writeOffReason(const WriteOffInput& input);

using PickDate = std::function<base::Future<std::optional<base::DateTime>>(ui::BuildContext&,
                                                                           ui::DatePickerOptions)>;

// The inputs when "Save Payment" closed the sheet; none when it was closed any other way.
base::Future<std::optional<RecordPaymentInput>> showRecordPaymentSheet(ui::BuildContext& context,
                                                                       Money balance,
                                                                       PickDate pickDate);
// The inputs when "Confirm Write-Off" closed the sheet; none for "Cancel" or any other way.
base::Future<std::optional<WriteOffInput>> showWriteOffSheet(ui::BuildContext& context,
                                                             Money balance);

}  // namespace app
