// Drafts a house plan from a builder's description. No outside model is reachable from here, so
// a small rules drafter stands in: the job kind from its words (or the one asked for), the first
// "$" amount as the budget (the contract price of a new build), a street line as the address and
// name, and the kind's template phases. Only a member of the organization may ask.
#include <cctype>
#include <optional>
#include <regex>
#include <string>

#include "app/models/flip_plan.h"
#include "backend/server/functions/registry.h"

namespace backend::functions {
namespace {

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string kindOf(const std::string& asked, const std::string& text) {
  const std::string kind = lower(asked);
  if (kind == "flip" || kind == "renovation" || kind == "new_build") return kind;
  const std::string words = lower(text);
  for (const char* w : {"new build", "new_build", "new construction", "new home", "build a "})
    if (words.find(w) != std::string::npos) return "new_build";
  for (const char* w : {"renovat", "remodel", "addition"})
    if (words.find(w) != std::string::npos) return "renovation";
  return "flip";
}

// The first "$" amount: "$85,000", "$85k", "$1.2m".
std::optional<double> firstAmount(const std::string& text) {
  static const std::regex amount(R"(\$\s*([0-9][0-9,]*(?:\.[0-9]+)?)\s*([kKmM])?\b)");
  std::smatch m;
  if (!std::regex_search(text, m, amount)) return std::nullopt;
  std::string digits;
  for (char c : m[1].str())
    if (c != ',') digits += c;
  double value = std::stod(digits);
  if (m[2].matched) value *= std::tolower(m[2].str()[0]) == 'k' ? 1e3 : 1e6;
  return value;
}

std::optional<std::string> streetLine(const std::string& text) {
  static const std::regex street(
      R"(\b\d+\s+(?:[A-Za-z0-9.']+\s+){0,4}?(?:St|Street|Ave|Avenue|Rd|Road|Ln|Lane|Ct|Court|Dr|Drive|Way|Blvd|Boulevard|Pl|Place|Cir|Circle|Ter|Terrace|Pkwy|Hwy)\b\.?)",
      std::regex::icase);
  std::smatch m;
  if (!std::regex_search(text, m, street)) return std::nullopt;
  std::string line = m[0].str();
  if (!line.empty() && line.back() == '.') line.pop_back();
  return line;
}

Response houseDraftAgent(FunctionCall& call) {
  auto checked = callerOrganization(call, {}, "Not a member of this organization.");
  if (auto* refusal = std::get_if<Response>(&checked)) return *refusal;
  const std::string text = textField(call.body, "text");
  if (text.size() < 8) return refusedWithSentence("Tell Baltrune about the house first.");

  const std::string kind = kindOf(textField(call.body, "job_kind"), text);
  base::Json draft{{"job_kind", kind}, {"model", "rules"}};
  if (const auto street = streetLine(text)) {
    draft["name"] = *street;
    draft["street"] = *street;
  }
  const std::string start = textField(call.body, "start_date");
  if (!start.empty()) draft["start_date"] = start;
  if (const auto amount = firstAmount(text))
    draft[kind == "new_build" ? "contract_price" : "rehab_budget"] = *amount;
  base::Json phases = base::Json::array();
  for (const auto& p : app::HousePlanTemplate::byId(kind).phases)
    phases.push_back({{"title", p.title}, {"days", p.days}});
  draft["phases"] = std::move(phases);
  draft["buy_items"] = base::Json::array();
  draft["warnings"] = base::Json::array({"Drafted by rules: check the phases and amounts."});
  return Response::json(200, {{"draft", std::move(draft)}});
}

const FunctionRegistration registration("house-draft-agent", &houseDraftAgent);

}  // namespace
}  // namespace backend::functions
