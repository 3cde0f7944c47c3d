// Option tables and whole configurator sheets pasted from a spreadsheet. Lenient on purpose:
// nothing is rejected, lines that do not fit are skipped or read with defaults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace app {

struct ShowOptionRow {
  std::string optionGroup;
  std::string name;
  // Currency units as exact decimal text ("4500.00", "-45", "0"), so cents never pass a double.
  std::string price = "0";
  std::string description;
  std::string optionCode;

  bool operator==(const ShowOptionRow&) const = default;
};

struct ShowOptionSpreadsheet {
  static std::vector<ShowOptionRow> parse(std::string_view text);
};

struct ShowSpreadsheetSheet {
  std::string customerName;
  std::string engineeringName;
  std::string partNumber;
  std::string listPrice = "0";
  std::vector<ShowOptionRow> options;

  static ShowSpreadsheetSheet parse(std::string_view text);
};

// An amount cell as decimal text: every character but digits, "." and "-" dropped, "0" when what
// is left is no number.
std::string showSpreadsheetAmount(std::string_view cell);

// Decimal text × 100, halves away from zero; nullopt when unreadable or past the 64-bit range.
std::optional<std::int64_t> showCentsFromAmount(std::string_view amount);

// The option row a pasted line becomes: visible, at `sortOrder`, blanks as null. Throws when its
// price is past the cents range.
base::Json showPastedOptionFields(const ShowOptionRow& row, const std::string& productId,
                                  std::int64_t sortOrder);

}  // namespace app
