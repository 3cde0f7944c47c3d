/*
 * Converts pricing rules, price quotes and publish results between backend JSON and plain records,
 * and words them for display. Reading is lenient, with defaults standing in for absent fields, so
 * a sparse row still gives a usable record. Only rules are written back, through a payload without
 * an id. The choice tables pair each stored value with its label, and the scope texts are looked
 * up in them.
 */
#include "app/show/show_pricing_records.h"

#include <cmath>
#include <cstdio>

#include "app/show/show_json_read.h"

namespace app {
namespace {

using base::Json;

// Absent and empty text both become JSON null, so a field cleared in a form is stored as no value
// and not as an empty string.
Json orNull(const std::optional<std::string>& text) {
  if (!text || text->empty()) return Json();
  return Json(*text);
}

// One decimal unless the value is whole: "60", "12.5".
std::string markupText(double value) {
  char buf[64];
  // Tests the value before rounding, so 59.96 is not whole and prints as "60.0", while 60 prints
  // as "60".
  if (std::isfinite(value) && value == std::trunc(value)) {
    std::snprintf(buf, sizeof buf, "%.0f", value);
  } else {
    std::snprintf(buf, sizeof buf, "%.1f", value);
  }
  return buf;
}

int count(const Json& value, const char* key) {
  return static_cast<int>(show_read::whole(value, key).value_or(0));
}

}  // namespace

// Halves go away from zero because std::round runs first: 12.5 gives "13", where "%.0f" alone
// would round to the even "12". Values that are not finite give "0".
std::string showWholePercent(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", std::isfinite(value) ? std::round(value) : 0.0);
  // A small negative such as -0.4 rounds to negative zero, which prints as "-0".
  return std::string(buf) == "-0" ? "0" : buf;
}

// The first text of each pair is what the database stores and must stay as it is; the second is
// only shown. The table is built once, so the returned reference stays valid.
const std::vector<ShowChoice>& ShowPricingRule::scopes() {
  static const std::vector<ShowChoice> table = {{"default", "Everything else"},
                                                {"category", "Category"},
                                                {"part_type", "Part type"},
                                                {"supplier", "Supplier"},
                                                {"part", "One part"}};
  return table;
}

const std::vector<ShowChoice>& ShowPricingRule::roundings() {
  static const std::vector<ShowChoice> table = {{"none", "No rounding"},
                                                {"ends_99", "End in .99"},
                                                {"ends_95", "End in .95"},
                                                {"whole", "Whole dollars"}};
  return table;
}

const std::vector<ShowChoice>& ShowPricingRule::marketStrategies() {
  static const std::vector<ShowChoice> table = {
      {"ignore", "Ignore competitor prices"},
      {"cap_at_market", "Never price above the market"},
      {"match_market", "Match the lowest price seen"},
      {"undercut_market", "Undercut the lowest price seen"}};
  return table;
}

// A value missing from the table comes back unchanged, so an unfamiliar one is shown raw instead
// of blank.
std::string ShowPricingRule::labelOf(const std::vector<ShowChoice>& table,
                                     const std::string& value) {
  for (const ShowChoice& c : table)
    if (value == c.value) return c.label;
  return value;
}

// Absent fields get neutral defaults: no markup, no rounding, competitor prices ignored. Both
// flags default to true, so a row without "active" counts as an active rule.
ShowPricingRule ShowPricingRule::fromRow(const Json& row) {
  ShowPricingRule r;
  r.id = show_read::optText(row, "id").value_or("");
  r.name = show_read::optText(row, "name");
  r.scope = show_read::optText(row, "scope").value_or("default");
  r.matchValue = show_read::optText(row, "match_value");
  r.markupPercent = show_read::real(row, "markup_percent").value_or(0);
  // Stays empty when absent, which keeps "no floor" apart from a floor of 0%.
  r.minMarginPercent = show_read::real(row, "min_margin_percent");
  r.rounding = show_read::optText(row, "rounding").value_or("none");
  r.preferCatalogPrice = show_read::flag(row, "prefer_catalog_price", true);
  r.marketStrategy = show_read::optText(row, "market_strategy").value_or("ignore");
  r.marketDeltaPercent = show_read::real(row, "market_delta_percent").value_or(0);
  r.active = show_read::flag(row, "active", true);
  return r;
}

// Leaves out the id and the organization, which the caller has to supply where they are needed.
// Empty optional fields are sent as explicit nulls, so an update that clears the margin floor
// really removes the old one.
Json ShowPricingRule::toPayload() const {
  return Json{{"name", orNull(name)},
              {"scope", scope},
              {"match_value", orNull(matchValue)},
              {"markup_percent", markupPercent},
              {"min_margin_percent", minMarginPercent ? Json(*minMarginPercent) : Json()},
              {"rounding", rounding},
              {"prefer_catalog_price", preferCatalogPrice},
              {"market_strategy", marketStrategy},
              {"market_delta_percent", marketDeltaPercent},
              {"active", active}};
}

std::string ShowPricingRule::scopeLabel() const {
  return labelOf(scopes(), scope);
}

// Gives texts such as "Part type: fitting", with a dash when the match value is missing. The
// default scope covers everything, so any match value on it is ignored.
std::string ShowPricingRule::describedScope() const {
  if (scope == "default") return "Everything else";
  const bool has = matchValue && !matchValue->empty();
  return scopeLabel() + ": " + (has ? *matchValue : std::string("\u2014"));
}

// Anything but an object means there is no quote, which callers can tell apart from a quote of 0
// cents.
std::optional<ShowPriceQuote> ShowPriceQuote::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  ShowPriceQuote q;
  q.priceCents = show_read::whole(value, "price_cents").value_or(0);
  q.cost = show_read::real(value, "cost");
  q.markupPercent = show_read::real(value, "markup_percent").value_or(0);
  q.basis = show_read::optText(value, "basis").value_or("markup");
  q.ruleId = show_read::textForm(value, "rule_id");
  q.ruleName = show_read::optText(value, "rule_name");
  q.marketPrice = show_read::real(value, "market_price");
  q.note = show_read::optText(value, "note");
  return q;
}

// A basis not listed here reads as a markup. With a rule named "Fittings" at 60% the text ends in
// "cost plus 60%" after the name; without a name it is just "Cost plus 60%".
std::string ShowPriceQuote::explanation() const {
  if (basis == "catalog") return "Catalog price on the part";
  if (basis == "market_cap") return "Capped at the lowest price seen";
  if (basis == "market_match") return "Matched to the lowest price seen";
  if (basis == "market_undercut") return "Set below the lowest price seen";
  const std::string markup = markupText(markupPercent) + "%";
  if (!ruleName || ruleName->empty()) return "Cost plus " + markup;
  return *ruleName + " \u2014 cost plus " + markup;
}

ShowPublishResult ShowPublishResult::fromJson(const Json& value) {
  if (!value.is_object()) return {};
  return {.created = count(value, "created"),
          .updated = count(value, "updated"),
          .needsPrice = count(value, "needs_price")};
}

// Two created and one without a price gives "2 added. 1 has no price yet, so it stayed a draft."
std::string ShowPublishResult::summary() const {
  std::vector<std::string> parts;
  if (created > 0) parts.push_back(std::to_string(created) + " added");
  if (updated > 0) parts.push_back(std::to_string(updated) + " updated");
  // Returns before the note on missing prices, so that note appears only behind a count of added
  // or updated listings.
  if (parts.empty()) return "Nothing to add";
  std::string out = parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) out += ", " + parts[i];
  if (needsPrice == 1) {
    out += ". 1 has no price yet, so it stayed a draft.";
  } else if (needsPrice >= 2) {
    out += ". " + std::to_string(needsPrice) + " have no price yet, so they stayed drafts.";
  }
  return out;
}

}  // namespace app
