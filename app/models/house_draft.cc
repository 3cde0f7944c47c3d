/*
 * Turns the agent's JSON into a HouseDraftPlan in one pass over the top-level fields and two over
 * the phases. Two kinds of reader do the work: textOf and numberOf throw on a value of the wrong
 * kind, while draftText and draftMoney convert it or drop it. Buy lines from the top-level list
 * and from the phases meet in addBuy, which keeps the first line of each title. phaseSpecs later
 * turns the parsed phases, or the template of the job kind, into specs.
 */
#include "app/models/house_draft.h"

#include <cmath>
#include <stdexcept>

#include "app/models/two_product_ops.h"
#include "app/utils/unicode_text.h"

namespace app {

namespace {

// A null value counts as absent. The pointer leads into the given object, so it is good only while
// that object lives unchanged.
const base::Json* field(const base::Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// Values other than text become their JSON form, so 12345 gives "12345" and true gives "true".
std::string textForm(const base::Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

[[noreturn]] void wrongKind(const char* key, const char* wanted) {
  throw std::invalid_argument(std::string("Draft field ") + key + " is not " + wanted + ".");
}

// Text where the draft must hold text; none when absent.
std::optional<std::string> textOf(const base::Json& object, const char* key) {
  const base::Json* v = field(object, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) wrongKind(key, "text");
  return v->get<std::string>();
}

std::optional<double> numberOf(const base::Json& object, const char* key) {
  const base::Json* v = field(object, key);
  if (!v) return std::nullopt;
  if (!v->is_number()) wrongKind(key, "a number");
  return v->get<double>();
}

// Takes any kind of value, so a zip sent as a number is kept as text. A blank result becomes none,
// not an empty string.
std::optional<std::string> draftText(const base::Json& object, const char* key) {
  const base::Json* v = field(object, key);
  if (!v) return std::nullopt;
  std::string t = trimText(textForm(*v));
  if (t.empty()) return std::nullopt;
  return t;
}

// Unlike numberOf this does not throw on a wrong kind: a negative number, a boolean or a list
// gives none, and text goes to parseMoney.
std::optional<double> draftMoney(const base::Json& object, const char* key) {
  const base::Json* v = field(object, key);
  if (!v) return std::nullopt;
  if (v->is_number()) {
    const double n = v->get<double>();
    return n >= 0 ? std::optional<double>(n) : std::nullopt;
  }
  if (v->is_string()) return ZivoZoreEngine::parseMoney(v->get<std::string>());
  return std::nullopt;
}

// Titles are compared trimmed and in lower case, so after "Nails" a later "nails" is dropped
// whole, with its quantity and cost. A quantity of -3 becomes 1, and a negative cost is left
// unset.
void addBuy(std::vector<HouseDraftBuy>& buys, const std::string& rawTitle, double quantity = 1,
            std::optional<std::string> store = std::nullopt,
            std::optional<double> estimatedCost = std::nullopt) {
  const std::string title = trimText(rawTitle);
  if (title.empty()) return;
  const std::string key = toLowerText(title);
  for (const auto& b : buys)
    if (toLowerText(b.title) == key) return;
  HouseDraftBuy buy;
  buy.title = title;
  buy.quantity = quantity > 0 ? quantity : 1;
  if (store) {
    std::string s = trimText(*store);
    if (!s.empty()) buy.store = std::move(s);
  }
  if (estimatedCost && *estimatedCost >= 0) buy.estimatedCost = estimatedCost;
  buys.push_back(std::move(buy));
}

}  // namespace

// A freshly parsed plan passes, since parseHouseDraft fills in a blank name; this matters once the
// name has been changed.
bool HouseDraftPlan::canCreate() const {
  return !trimText(name).empty();
}

std::vector<FlipPhaseSpec> HouseDraftPlan::phaseSpecs() const {
  if (phases.empty()) return planTemplate().phases;
  std::vector<FlipPhaseSpec> out;
  for (const auto& p : phases)
    out.push_back({p.title, p.days, ZivoZoreEngine::tasksForPhaseTitle(p.title)});
  return out;
}

HouseDraftPlan parseHouseDraft(const base::Json& draft) {
  if (!draft.is_object()) throw std::invalid_argument("The draft is not an object.");
  HouseDraftPlan plan;
  const std::string kind = toLowerText(trimText(textOf(draft, "job_kind").value_or("")));
  plan.jobKind = kind == "renovation" || kind == "new_build" ? kind : "flip";
  const std::string name = trimText(textOf(draft, "name").value_or(""));
  // The value is made text first, so a start date of another kind reaches parseDate as a string
  // and does not throw as textOf would.
  if (const base::Json* start = field(draft, "start_date"))
    plan.startDate = HouseBuilderInfo::parseDate(base::Json(textForm(*start)));

  const base::Json* phases = field(draft, "phases");
  const bool phaseList = phases && phases->is_array();
  if (phaseList) {
    for (const auto& p : *phases) {
      if (!p.is_object()) continue;
      const std::string title = trimText(textOf(p, "title").value_or(""));
      HouseDraftPhase phase;
      if (const auto days = numberOf(p, "days")) {
        // The range is applied to the double before the cast, since casting a value too large for
        // int is undefined. 0 gives 1, 2.9 gives 2 and 60 gives 45; with no days the default of 2
        // stays.
        const double whole = std::trunc(*days);
        phase.days = whole < 1 ? 1 : whole > 45 ? 45 : static_cast<int>(whole);
      }
      if (const auto budget = numberOf(p, "budget"); budget && *budget >= 0) phase.budget = budget;
      if (const auto notes = textOf(p, "notes")) phase.notes = trimText(*notes);
      // Skipped only after days, budget and notes are read, so a wrong kind in an untitled phase
      // still fails the parse.
      if (title.empty()) continue;
      phase.title = title;
      plan.phases.push_back(std::move(phase));
    }
  }
  // Read before the phases' buys: the first title wins, and these entries can carry quantity,
  // store and cost where a phase's entry is only a title.
  if (const base::Json* items = field(draft, "buy_items"); items && items->is_array()) {
    for (const auto& b : *items) {
      if (!b.is_object()) continue;
      addBuy(plan.buys, textOf(b, "title").value_or(""), numberOf(b, "quantity").value_or(1),
             textOf(b, "store"), numberOf(b, "estimated_cost"));
    }
  }
  // Walks the raw phases, not plan.phases, so an untitled phase that was dropped above still
  // contributes its buys.
  if (phaseList) {
    for (const auto& p : *phases) {
      if (!p.is_object()) continue;
      const base::Json* buy = field(p, "buy");
      if (!buy || !buy->is_array()) continue;
      for (const auto& entry : *buy)
        if (!entry.is_null()) addBuy(plan.buys, textForm(entry));
    }
  }
  if (const base::Json* warnings = field(draft, "warnings"); warnings && warnings->is_array()) {
    for (const auto& w : *warnings) {
      if (w.is_null()) continue;
      std::string t = trimText(textForm(w));
      if (!t.empty()) plan.warnings.push_back(std::move(t));
    }
  }
  // The placeholder keeps canCreate true, and the reminder lands after the agent's own warnings.
  if (name.empty()) {
    plan.name = "New house";
    plan.warnings.push_back("Add a house name before creating.");
  } else {
    plan.name = name;
  }
  plan.street = draftText(draft, "street");
  plan.city = draftText(draft, "city");
  plan.state = draftText(draft, "state");
  plan.zip = draftText(draft, "zip");
  plan.community = draftText(draft, "community");
  plan.lotNumber = draftText(draft, "lot_number");
  plan.planName = draftText(draft, "plan_name");
  plan.rehabBudget = draftMoney(draft, "rehab_budget");
  plan.contractPrice = draftMoney(draft, "contract_price");
  plan.notes = draftText(draft, "notes");
  plan.model = draftText(draft, "model");
  return plan;
}

}  // namespace app
