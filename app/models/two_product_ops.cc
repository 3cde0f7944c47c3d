#include "app/models/two_product_ops.h"

#include <cmath>
#include <cstdlib>

#include "app/utils/money.h"
#include "app/utils/real_text.h"
#include "app/utils/unicode_text.h"

namespace app {

namespace {

const std::vector<std::string> kPlumbingRough = {"Layout new supply / drain",
                                                 "Rough-in baths and kitchen", "Pressure test"};
const std::vector<std::string> kElectricalRough = {"Panel / circuit plan",
                                                   "Rough new boxes and runs", "Inspect / photos"};
const std::vector<std::string> kHvac = {"Check existing system", "Duct / unit work",
                                        "Test airflow"};
const std::vector<std::string> kDrywall = {"Insulation", "Hang rock", "Tape / mud / sand"};
const std::vector<std::string> kPaint = {"Prime", "Walls and ceilings", "Trim"};
const std::vector<std::string> kFlooring = {"Subfloor check", "Install flooring",
                                            "Transitions / base"};
const std::vector<std::string> kCabinets = {"Set cabinets", "Counters", "Hardware"};
const std::vector<std::string> kFinish = {"Set fixtures", "Devices and covers", "Function test"};

// The phases a flip and a renovation share, in plan order.
std::vector<FlipPhaseSpec> sharedMiddle() {
  return {{"Rough plumbing", 2, kPlumbingRough},
          {"Rough electrical", 2, kElectricalRough},
          {"HVAC", 2, kHvac},
          {"Insulation & drywall", 4, kDrywall},
          {"Paint", 3, kPaint},
          {"Flooring", 3, kFlooring},
          {"Cabinets & counters", 3, kCabinets},
          {"Finish plumbing & electrical", 2, kFinish}};
}

std::vector<HousePlanTemplate> makeTemplates() {
  std::vector<FlipPhaseSpec> flip = {
      {"Demo",
       3,
       {"Protect floors and remaining finishes", "Tear-out kitchens / baths / debris",
        "Haul dumpster / debris", "Walk remaining structure"}}};
  for (auto& p : sharedMiddle()) flip.push_back(p);
  flip.push_back({"Punch list", 2, {"Walk the house", "Fix nicks and misses", "Final clean"}});

  std::vector<FlipPhaseSpec> renovation = {
      {"Protect & setup",
       2,
       {"Walk the homeowner through the plan", "Floor and furniture protection",
        "Set dumpster and restroom", "Photo existing conditions"}},
      {"Demo",
       3,
       {"Tear-out agreed scope only", "Haul debris", "Walk remaining structure with owner"}}};
  for (auto& p : sharedMiddle()) renovation.push_back(p);
  renovation.push_back({"Punch & walkthrough",
                        2,
                        {"Walk with the homeowner", "Fix nicks and misses", "Final clean"}});

  std::vector<FlipPhaseSpec> newBuild = {
      {"Site & excavation", 7, {"Stake the lot", "Clear and excavate", "Utilities locate"}},
      {"Foundation", 10, {"Footings", "Walls / slab", "Waterproof and backfill"}},
      {"Framing", 14, {"Floor and walls", "Roof framing", "Shear and walk-through"}},
      {"Roof, windows & exterior",
       10,
       {"Dry-in roof", "Windows and exterior doors", "Wrap / siding start"}},
      {"Rough plumbing", 5, {"Underground and walls", "Test supply / drain", "Inspection"}},
      {"Rough electrical", 5, {"Panel and homeruns", "Boxes and rough wire", "Inspection"}},
      {"HVAC", 5, {"Set equipment", "Ducts and returns", "Inspection"}},
      {"Insulation", 4, {"Batts / spray", "Air seal", "Inspection"}},
      {"Drywall", 10, {"Hang", "Tape / mud / sand", "Touch-up"}},
      {"Interior paint", 7, kPaint},
      {"Flooring", 7, kFlooring},
      {"Cabinets & counters", 7, kCabinets},
      {"Finish mechanicals", 5, {"Set fixtures", "Devices and covers", "Trim HVAC"}},
      {"Final / CO punch", 7, {"Final inspections", "Punch list", "Clean and walk"}}};

  return {{"flip", "Typical flip", "Demo through punch for a vacant rehab.", flip},
          {"renovation", "Typical renovation",
           "Protect the home, then remodel through walkthrough.", renovation},
          {"new_build", "Typical new build",
           "Site and foundation through certificate of occupancy.", newBuild}};
}

}  // namespace

const std::vector<HousePlanTemplate>& HousePlanTemplate::all() {
  static const std::vector<HousePlanTemplate> templates = makeTemplates();
  return templates;
}

const HousePlanTemplate& HousePlanTemplate::byId(const std::string& id) {
  for (const auto& t : all())
    if (t.id == id) return t;
  return all().front();
}

namespace builder_kit {

const std::vector<BuilderDrawSpec>& draws() {
  static const std::vector<BuilderDrawSpec> list = {{"Draw 1 — Foundation", 15},
                                                    {"Draw 2 — Framing", 25},
                                                    {"Draw 3 — Dry-in / mechanicals", 20},
                                                    {"Draw 4 — Finishes", 25},
                                                    {"Draw 5 — Final / CO", 15}};
  return list;
}

const std::vector<std::string>& inspections() {
  static const std::vector<std::string> list = {
      "Footing / foundation", "Framing",    "Plumbing rough", "Electrical rough",
      "Mechanical / HVAC",    "Insulation", "Final / CO"};
  return list;
}

const std::vector<BuilderSelectionSpec>& selections() {
  static const std::vector<BuilderSelectionSpec> list = {
      {"Flooring", "Flooring"},          {"Cabinets", "Cabinets"}, {"Counters", "Counters"},
      {"Plumbing", "Plumbing fixtures"}, {"Lighting", "Lighting"}, {"Paint", "Paint colors"},
      {"Appliances", "Appliances"},      {"Hardware", "Hardware"}};
  return list;
}

const std::vector<std::string>& permits() {
  static const std::vector<std::string> list = {"Building", "Electrical", "Plumbing", "Mechanical"};
  return list;
}

}  // namespace builder_kit

HouseDay ZivoZoreEngine::endDateFor(int days, const HouseDay& start) {
  return house_day::addDays(start, days >= 1 ? days - 1 : 0);
}

std::vector<ScheduledFlipPhase> ZivoZoreEngine::layout(const HouseDay& start,
                                                       const std::vector<FlipPhaseSpec>& specs) {
  std::vector<ScheduledFlipPhase> out;
  HouseDay running = house_day::addDays(start, 0);
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const HouseDay end = endDateFor(specs[i].days, running);
    out.push_back({specs[i].title, running, end, specs[i].tasks, static_cast<int>(i)});
    running = house_day::addDays(end, 1);
  }
  return out;
}

std::string ZivoZoreEngine::boardColumn(const std::string& status) {
  if (status == "in_progress") return "in_progress";
  if (status == "done" || status == "skipped") return "done";
  return "planned";
}

std::string ZivoZoreEngine::money(double amount) {
  // Through the shortest text, so 1.005 is 1.005 and rounds to 1.01 rather than 1.00.
  const Money exact = Money::parse(realToText(amount)).value_or(Money());
  const Money magnitude = exact.abs();
  const bool whole = magnitude == magnitude.roundedTo(0);
  const std::string digits = whole ? magnitude.toString(0) : magnitude.roundedTo(2).toString(2);
  const bool negative = exact.isNegative();
  return std::string(negative ? "-" : "") + "$" + digits;
}

std::optional<double> ZivoZoreEngine::parseMoney(const std::string& text) {
  std::string kept;
  for (const char c : trimText(text))
    if ((c >= '0' && c <= '9') || c == '.' || c == '-') kept += c;
  if (kept.empty()) return std::nullopt;
  // A minus only in front, at most one point, and at least one digit.
  const std::size_t body = kept[0] == '-' ? 1 : 0;
  if (kept.find('-', body) != std::string::npos) return std::nullopt;
  const auto point = kept.find('.');
  if (point != std::string::npos && kept.find('.', point + 1) != std::string::npos)
    return std::nullopt;
  if (kept.find_first_of("0123456789") == std::string::npos) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(kept.c_str(), &end);
  if (end != kept.c_str() + kept.size()) return std::nullopt;
  return value;
}

std::string ZivoZoreEngine::jobTitle(const std::string& houseName, const std::string& phaseTitle) {
  const std::string house = trimText(houseName);
  const std::string phase = trimText(phaseTitle);
  if (house.empty()) return phase;
  if (phase.empty()) return house;
  return house + " — " + phase;
}

std::string ZivoZoreEngine::buyNotes(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    const std::string t = trimText(line);
    if (!t.empty()) out += "\n• " + t;
  }
  return out.empty() ? "" : "Buy:" + out;
}

std::vector<std::string> ZivoZoreEngine::tasksForPhaseTitle(const std::string& title) {
  const std::string wanted = toLowerText(trimText(title));
  if (wanted.empty()) return {};
  for (const auto& t : HousePlanTemplate::all())
    for (const auto& p : t.phases)
      if (toLowerText(p.title) == wanted) return p.tasks;
  return {};
}

std::vector<HouseSlippedPhase> ZivoZoreOps::slipRemaining(
    int days, const std::string& fromPhaseId, const std::vector<HouseSlippablePhase>& phases) {
  std::vector<HouseSlippedPhase> out;
  if (days == 0) return out;
  bool started = false;
  for (const auto& p : phases) {
    if (!started && p.id != fromPhaseId) continue;
    started = true;
    if (ZivoZoreEngine::boardColumn(p.status) == "done") continue;
    if (!p.startDate && !p.endDate) continue;
    HouseSlippedPhase moved{p.id, std::nullopt, std::nullopt};
    if (p.startDate) moved.startDate = house_day::addDays(*p.startDate, days);
    if (p.endDate) moved.endDate = house_day::addDays(*p.endDate, days);
    out.push_back(std::move(moved));
  }
  return out;
}

}  // namespace app
