// The storefront's markup rules, the backend's price quote for one part and what publishing
// parts did, with the labels and lines the pricing screens show.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace app {

struct ShowChoice {
  const char* value;
  const char* label;
};

struct ShowPricingRule {
  std::string id;
  std::optional<std::string> name;
  std::string scope = "default";
  std::optional<std::string> matchValue;
  double markupPercent = 0;
  std::optional<double> minMarginPercent;
  std::string rounding = "none";
  bool preferCatalogPrice = true;
  std::string marketStrategy = "ignore";
  double marketDeltaPercent = 0;
  bool active = true;

  // In the editor's order.
  static const std::vector<ShowChoice>& scopes();
  static const std::vector<ShowChoice>& roundings();
  static const std::vector<ShowChoice>& marketStrategies();
  // The table's label, or the value itself when it is not in the table.
  static std::string labelOf(const std::vector<ShowChoice>& table, const std::string& value);

  // Throws base::JsonTypeError when a value has the wrong type (an id that is not text).
  static ShowPricingRule fromRow(const base::Json& row);
  base::Json toPayload() const;
  std::string scopeLabel() const;
  std::string describedScope() const;

  bool operator==(const ShowPricingRule&) const = default;
};

struct ShowPriceQuote {
  std::int64_t priceCents = 0;
  std::optional<double> cost;
  double markupPercent = 0;
  std::string basis = "markup";
  std::optional<std::string> ruleId, ruleName;
  std::optional<double> marketPrice;
  std::optional<std::string> note;

  // None for a result that is not a map.
  static std::optional<ShowPriceQuote> fromJson(const base::Json& value);
  std::string explanation() const;
};

struct ShowPublishResult {
  int created = 0, updated = 0, needsPrice = 0;

  static ShowPublishResult fromJson(const base::Json& value);
  std::string summary() const;
};

// A percent as the rule card writes it: no decimals ("35", "13").
std::string showWholePercent(double value);

}  // namespace app
