#include "app/services/quotes/quote_request.h"

#include <cmath>
#include <stdexcept>

#include "app/utils/money.h"
#include "app/utils/unicode_text.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using base::Json;

const Json* member(const Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return nullptr;
  return &*it;
}

std::optional<std::string> optionalText(const Json& map, const char* key) {
  const Json* v = member(map, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) throw std::invalid_argument(std::string(key) + " is not text");
  return v->get<std::string>();
}

std::string text(const Json& map, const char* key, const char* fallback) {
  return optionalText(map, key).value_or(fallback);
}

bool flag(const Json& map, const char* key) {
  const Json* v = member(map, key);
  if (!v) return true;
  if (!v->is_boolean()) throw std::invalid_argument(std::string(key) + " is not a boolean");
  return v->get<bool>();
}

std::optional<double> real(const Json& map, const char* key) {
  const Json* v = member(map, key);
  if (!v) return std::nullopt;
  if (v->is_number()) return v->get<double>();
  if (v->is_string()) {
    if (auto m = Money::parse(v->get<std::string>())) return m->toDouble();
  }
  throw std::invalid_argument(std::string(key) + " is not a number");
}

std::optional<std::int64_t> integer(const Json& map, const char* key) {
  const Json* v = member(map, key);
  if (!v) return std::nullopt;
  if (v->is_number_integer()) return v->get<std::int64_t>();
  throw std::invalid_argument(std::string(key) + " is not an integer");
}

}  // namespace

QuoteRequest QuoteRequest::fromMap(const Json& row) {
  if (!row.is_object()) throw std::invalid_argument("a quote request is not a map");
  QuoteRequest r;
  auto id = integer(row, "id");
  if (!id) throw std::invalid_argument("a quote request has no id");
  r.id = *id;
  r.source = text(row, "source", "customer");
  r.requesterName = text(row, "requester_name", "");
  r.requesterEmail = optionalText(row, "requester_email");
  r.companyName = optionalText(row, "company_name");
  r.projectDescription = text(row, "project_description", "");
  r.status = text(row, "status", "new");
  r.itemTitle = optionalText(row, "item_title");
  r.notDesigned = flag(row, "not_designed");
  r.needsEngineering = flag(row, "needs_engineering");
  if (auto q = real(row, "machine_quantity"))
    r.machineQuantity = static_cast<std::int64_t>(std::trunc(*q));
  r.perUnitAmount = real(row, "per_unit_amount");
  r.requestTotal = real(row, "request_total");
  r.responseNotes = optionalText(row, "response_notes");
  r.estimateId = integer(row, "estimate_id");
  return r;
}

std::optional<double> QuoteRequest::computedTotal() const {
  if (requestTotal) return requestTotal;
  if (perUnitAmount) return quoteRequestTotal(machineQuantity, *perUnitAmount);
  return std::nullopt;
}

QuotePortalConfig QuotePortalConfig::fromMap(const Json& map) {
  if (!map.is_object()) throw std::invalid_argument("a quote portal configuration is not a map");
  QuotePortalConfig c;
  c.organizationName = text(map, "organization_name", "Company");
  c.slug = text(map, "slug", "");
  const Json* enabled = member(map, "enabled");
  c.enabled = enabled && enabled->is_boolean() && enabled->get<bool>();
  c.mode = text(map, "mode", "customer");
  c.headline = optionalText(map, "headline");
  c.welcome = optionalText(map, "welcome");
  return c;
}

const std::vector<QuotePortalMode>& quotePortalModes() {
  static const std::vector<QuotePortalMode> modes = {{"customer", "Customer quotes"},
                                                     {"internal", "Internal sales"},
                                                     {"distributor", "Distributor"}};
  return modes;
}

std::string CustomerFacingLinks::normalizeSlug(const std::string& text) {
  const std::string lower = toLowerText(trimText(text));
  std::string out;
  for (std::size_t i = 0; i < lower.size();) {
    std::size_t run = 0;
    while (std::size_t n = whiteSpaceLengthAt(lower, i + run)) run += n;
    if (run > 0) {
      out += '-';
      i += run;
    } else {
      out += lower[i++];
    }
  }
  return out;
}

std::string CustomerFacingLinks::quoteNotFoundStaffHelp(const std::string& slug) {
  return "\u201c" + slug +
         "\u201d is not a published quote website. /quote/{slug} is the public request-a-quote "
         "form (Support \u2192 Quote Website). It is not Baltrune Show and not client intake.";
}

double quoteRequestTotal(std::int64_t machineQuantity, double perUnitAmount) {
  if (machineQuantity <= 0) return 0;
  return (Money::fromInt(machineQuantity) * Money::fromDouble(perUnitAmount))
      .roundedTo(2)
      .toDouble();
}

std::string quoteCurrency(double amount) {
  return intl::formatCurrency(Money::fromDouble(amount).toString(2), "USD", "en");
}

const std::vector<std::string>& defaultPipelineStages() {
  static const std::vector<std::string> stages = {"new", "reviewing", "quoted",
                                                  "won", "lost",      "spam"};
  return stages;
}

std::vector<std::string> cleanPipelineStages(const std::vector<std::string>& stages) {
  std::vector<std::string> out;
  for (const auto& stage : stages) {
    std::string key = toLowerText(trimText(stage));
    if (!key.empty()) out.push_back(std::move(key));
  }
  return out;
}

std::vector<std::string> cleanPipelineStages(const Json& stored) {
  if (!stored.is_array()) return {};
  std::vector<std::string> texts;
  for (const Json& element : stored) {
    if (element.is_null()) continue;
    texts.push_back(element.is_string() ? element.get<std::string>() : element.dump());
  }
  return cleanPipelineStages(texts);
}

}  // namespace app
