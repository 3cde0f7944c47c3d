// One payment of a customer as the client portal lists it: which invoice it paid, how much, how
// and when.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/utils/money.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

struct PortalPaymentRow {
  std::int64_t invoiceId = 0;
  std::optional<std::string> invoiceNumber;
  Money amount;
  std::optional<std::string> method;
  std::optional<base::DateTime> paymentDate;
  std::optional<base::DateTime> createdAt;

  // A wrong JSON type in "id", "invoice_id" (integers), "invoice_number", "method", "notes"
  // (texts) or "amount" (a number) throws base::JsonTypeError; dates that do not parse are none.
  static PortalPaymentRow fromJson(const base::Json& object);
};

}  // namespace app
