// What one unit of a part cost, tax included, read from the recognised text of a shop receipt.
// Pure text work: amounts are exact (whole cents), rounded half away from zero.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/utils/money.h"

namespace app {

class ReceiptCost {
 public:
  // The cost of one unit of the part with that barcode, with its share of the tax; null when the
  // text is no receipt or nothing tells which line is the part.
  static std::optional<Money> fromText(std::string_view text,
                                       const std::optional<std::string>& barcode = std::nullopt);
  // It has a total line.
  static bool isReceipt(std::string_view text);
  // Priced items; null when the text is no receipt.
  static std::optional<int> itemCount(std::string_view text);
  // A money-only line, or a subtotal, tax, total or payment line.
  static bool isPaymentLine(std::string_view line);
};

}  // namespace app
