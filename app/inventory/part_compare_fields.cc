/*
 * Turns JSON part rows into display texts and reduces several columns of them to one set of
 * values. buildCompareColumns makes the columns through partFieldText, defaultChoices proposes a
 * column index per field, and combinePartFields applies the final indexes or the quantity total.
 * All of them walk kPartCompareFields, so their results share the same keys, and an index means
 * the same column throughout.
 */
#include "app/inventory/part_compare_fields.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "app/utils/money.h"
#include "app/utils/real_text.h"
#include "app/utils/unicode_text.h"

namespace app {

// comparedFields in part_duplicates.cc spells the same keys. A key changed in only one of the two
// would no longer be copied back into the form.
const std::array<PartCompareField, 12> kPartCompareFields = {{
    {"part_number", "Part number"},
    {"mfg_part_number", "Manufacturer number"},
    {"description", "Description"},
    {"barcode", "Barcode"},
    {"part_type", "Type"},
    {"quantity", "Stock qty"},
    {"unit", "Unit"},
    {"cost", "Cost"},
    {"notes", "Location"},
    {"website_url", "Web link"},
    {"file_path", "Datasheet"},
    {"status", "Status"},
}};

namespace {

constexpr const char* kQuantity = "quantity";

// Infinity and NaN fail. The limit of 1e15 keeps the cast to a 64-bit integer in range and exact.
bool isWhole(double v) {
  return std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 1e15;
}

std::string valueAt(const PartCompareValues& values, const std::string& key) {
  const auto it = values.find(key);
  return it == values.end() ? std::string() : it->second;
}

}  // namespace

// Numbers get special treatment only for cost and quantity: 4.0 is "4" as a quantity, "4.00" as a
// cost and "4.0" elsewhere.
std::string partFieldText(const base::Json& value, const std::string& key) {
  if (value.is_null()) return "";
  if (value.is_number() && key == "cost") {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value.get<double>());
    return text;
  }
  if (value.is_number() && key == kQuantity) {
    const double v = value.get<double>();
    if (isWhole(v)) return std::to_string(static_cast<std::int64_t>(v));
    // An integer too large for isWhole is dumped, which keeps all its digits.
    return value.is_number_float() ? realToText(v) : value.dump();
  }
  // Trimming comes before the comparison, so "  null  " reads as empty too. The match is
  // case-sensitive: "NULL" stays.
  std::string text = trimText(value.is_string() ? value.get<std::string>() : value.dump());
  return text == "null" ? "" : text;
}

std::optional<std::int64_t> partSupabaseId(const base::Json& row) {
  if (!row.is_object()) return std::nullopt;
  const auto it = row.find("id");
  if (it == row.end() || !it->is_number()) return std::nullopt;
  if (auto whole = base::json::as<std::int64_t>(*it)) return whole;
  // The bound lies just under 2^63, about 9.22e18, beyond which the cast would be undefined.
  const double v = it->get<double>();
  // A fractional id is cut to its whole part; one out of range is no id.
  if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(v);
}

std::vector<PartCompareColumn> buildCompareColumns(const PartCompareValues& current,
                                                   const std::vector<PartDuplicateMatch>& matches) {
  std::vector<PartCompareColumn> columns;
  columns.reserve(matches.size() + 1);
  columns.push_back({"This part", current});
  for (const auto& match : matches) {
    auto text = [&](const std::string& key) {
      // A row that isn't an object yields empty text for every key.
      const auto it = match.part.is_object() ? match.part.find(key) : match.part.end();
      return it == match.part.end() ? std::string() : partFieldText(*it, key);
    };
    PartCompareColumn column;
    // Every key is filled in first; the title is then taken from these trimmed texts, so a blank
    // number falls through to the next candidate.
    for (const auto& field : kPartCompareFields) column.values[field.key] = text(field.key);
    column.title = column.values["part_number"];
    if (column.title.empty()) column.title = column.values["mfg_part_number"];
    if (column.title.empty()) column.title = "Other part";
    columns.push_back(std::move(column));
  }
  return columns;
}

int defaultFieldChoice(const std::vector<std::string>& values) {
  if (values.empty() || !trimText(values[0]).empty()) return 0;
  // {"", "", "third", "fourth"} gives 2.
  for (std::size_t i = 1; i < values.size(); ++i)
    if (!trimText(values[i]).empty()) return static_cast<int>(i);
  return 0;
}

std::map<std::string, int> defaultChoices(const std::vector<PartCompareColumn>& columns) {
  std::map<std::string, int> choices;
  for (const auto& field : kPartCompareFields) {
    std::vector<std::string> values;
    for (const auto& column : columns) values.push_back(valueAt(column.values, field.key));
    choices[field.key] = defaultFieldChoice(values);
  }
  return choices;
}

PartCompareValues combinePartFields(bool sumQuantities, const std::map<std::string, int>& choices,
                                    const std::vector<PartCompareColumn>& columns) {
  PartCompareValues out;
  for (const auto& field : kPartCompareFields) {
    const std::string key = field.key;
    if (sumQuantities && key == kQuantity) {
      // Exact decimals, so 0.1 + 0.2 stays 0.3; text that is not a number adds nothing.
      Money total;
      for (const auto& column : columns) {
        // Commas are dropped as digit grouping: "1,200", "5" and "abc" total "1205". With no
        // number in any column the result is "0", not empty.
        std::string text = valueAt(column.values, key);
        std::erase(text, ',');
        if (auto amount = Money::parse(text)) total += *amount;
      }
      out[key] = total.toString();
      continue;
    }
    const auto it = choices.find(key);
    int choice = it == choices.end() ? 0 : it->second;
    // Keeps the index below valid; with no columns at all the value is empty.
    if (choice < 0 || choice >= static_cast<int>(columns.size())) choice = 0;
    out[key] = columns.empty() ? std::string() : valueAt(columns[choice].values, key);
  }
  return out;
}

}  // namespace app
