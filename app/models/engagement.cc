/*
 * Holds the fixed gate and package tables and decides whether an engagement may leave its current
 * gate. advance finds the current gate's position, looks at the gate after it and applies the
 * rules tied to that next gate: BOM coverage before proto and pilot, a proto build and finished
 * checks before a line stop. Lookups fall back to a default row, so callers get a valid reference
 * that lasts as long as the program. The tables are built on first use and only read afterwards.
 */
#include "app/models/engagement.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace app {

namespace {

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char may hold for non-ASCII bytes.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The result is a view into the caller's text and must not outlive it. Text made of blanks alone
// ends up empty.
std::string_view trim(std::string_view text) {
  const auto isBlank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

const std::vector<EngagementGate>& EngagementGate::all() {
  // The two flags at the end of a row are offLine, then lineStop. advance steps to the following
  // row and gateProgress divides by the last index, so adding or moving a gate changes both.
  static const std::vector<EngagementGate> gates{
      {"intake", "Intake", "Contract, machine, and what must not stop.", false, false},
      {"concept", "Concept", "Approach agreed. Production stays on the current design.", false,
       false},
      {"dfm", "DFM", "Design for the customer\u2019s process, off the running line.", false, false},
      {"proto", "Off-line proto", "Build and prove beside production. Not a line stop.", true,
       false},
      {"pilot", "Pilot", "Shadow or first-article. The line still runs the old machine.", true,
       false},
      {"cutover", "Cutover", "Agreed window only. Production BOM and package signed.", false,
       true},
      {"complete", "Complete", "Package handed over. Customer owns the running revision.", false,
       false},
  };
  return gates;
}

const EngagementGate& EngagementGate::byId(std::string_view id) {
  for (const auto& g : all())
    if (g.id == id) return g;
  // The fallback relies on intake staying the first row.
  return all().front();
}

const std::vector<EngagementPackage>& EngagementPackage::all() {
  // The two lists in a row are the deliverables and then the required BOMs. missingBomRoles
  // reports gaps in the second list in the order written here.
  static const std::vector<EngagementPackage> packages{
      {"dfm", "Design for manufacturing",
       "Make the current machine buildable without stopping the line.",
       {"drawings", "ebom", "dfm_notes"},
       {"ebom"}},
      {"redesign", "Redesign", "Ground-upon the running machine. Proto stays off-line.",
       {"drawings", "ebom", "mbom", "assembly", "cutover_plan"},
       {"ebom", "assembly"}},
      {"ground_up", "Ground-up machine", "New machine designed beside production, not on it.",
       {"drawings", "ebom", "mbom", "assembly", "controls", "work_instructions", "quality_pack",
        "cutover_plan"},
       {"ebom", "assembly"}},
      {"controls", "Controls", "PLC / motion / HMI update while the mechanical line keeps running.",
       {"controls", "work_instructions", "cutover_plan"},
       {"controls"}},
      {"work_instructions", "Assembly instructions",
       "Operator steps from the mBOM or assembly BOM you already have.",
       {"work_instructions", "mbom"},
       {"mbom", "assembly"}},
      {"quality_pack", "Quality pack", "Inspection and quality docs from the qBOM, not a new catalog.",
       {"qbom", "quality_pack"},
       {"qbom"}},
      {"full_rd", "Start-to-finish R&D", "Concept through cutover for a complete machine package.",
       {"drawings", "ebom", "mbom", "assembly", "controls", "work_instructions", "quality_pack",
        "cutover_plan"},
       {"ebom", "mbom", "assembly"}},
  };
  return packages;
}

const EngagementPackage& EngagementPackage::byId(std::string_view id) {
  for (const auto& p : all())
    if (p.id == id) return p;
  // Index 1 is the redesign row, so moving rows in the table changes this default.
  return all()[1];
}

std::string EngagementEngine::deliverableLabel(std::string_view kind) {
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"drawings", "Drawings"},
      {"ebom", "Engineering BOM"},
      {"mbom", "Manufacturing BOM"},
      {"qbom", "Quality BOM"},
      {"assembly", "Assembly BOM"},
      {"controls", "Controls package"},
      {"work_instructions", "Assembly instructions"},
      {"quality_pack", "Quality docs"},
      {"dfm_notes", "DFM notes"},
      {"cutover_plan", "Cutover plan"},
  };
  for (const auto& [k, label] : kLabels)
    if (k == kind) return std::string(label);
  // An unlisted kind comes back as its own id, so it still shows some text.
  return std::string(kind);
}

std::string EngagementEngine::bomRoleLabel(std::string_view role) {
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"assembly", "Assembly BOM"}, {"ebom", "eBOM"},         {"mbom", "mBOM"},
      {"qbom", "qBOM"},             {"controls", "Controls BOM"},
  };
  for (const auto& [r, label] : kLabels)
    if (r == role) return std::string(label);
  // The combined entry "mbom or assembly" from missingBomRoles is no listed role and passes
  // through unchanged into a message.
  return std::string(role);
}

std::vector<std::string> EngagementEngine::missingBomRoles(
    const std::vector<std::string>& attachedRoles, const EngagementPackage& package) {
  std::set<std::string> have;
  // Normalizing lets "  EBOM " count as ebom, and the set folds repeated roles into one.
  for (const auto& role : attachedRoles) have.insert(lower(trim(role)));
  std::vector<std::string> missing;
  // Here the two BOMs are alternatives: either one is enough, and one combined entry reports the
  // lack. The loop below would demand both.
  if (package.id == "work_instructions") {
    if (!have.contains("mbom") && !have.contains("assembly")) missing.push_back("mbom or assembly");
    return missing;
  }
  for (const auto role : package.requiredBoms)
    if (!have.contains(std::string(role))) missing.emplace_back(role);
  return missing;
}

double EngagementEngine::gateProgress(std::string_view gateId) {
  const auto& gates = EngagementGate::all();
  // The 6 is the last rank of the seven-gate table: cutover at rank 5 gives 5/6 and complete gives
  // 1.
  for (std::size_t i = 0; i < gates.size(); ++i)
    if (gates[i].id == gateId) return static_cast<double>(i) / 6.0;
  return 0;
}

// Refusals are tested in a fixed order: already complete, missing BOMs, missing proto build, open
// checks. The caller gets the first that applies. Nothing is stored here; a success only names the
// next gate.
GateAdvance EngagementEngine::advance(const std::vector<std::string>& attachedRoles,
                                      std::string_view currentGate, bool doNotStopProduction,
                                      int openCutover, const EngagementPackage& package,
                                      bool hasProtoBuild) {
  const auto refuse = [](std::string message) {
    return GateAdvance{.ok = false, .nextGate = std::nullopt, .message = std::move(message)};
  };
  const auto& gates = EngagementGate::all();
  const EngagementGate& current = EngagementGate::byId(currentGate);
  // Complete is the last row, so refusing it here keeps `rank + 1` below inside the table.
  if (current.id == "complete") return refuse("Engagement is already complete.");
  // The search needs no bounds test, because `current` is itself a row of this table.
  std::size_t rank = 0;
  while (gates[rank].id != current.id) ++rank;
  const EngagementGate& next = gates[rank + 1];

  if (next.id == "proto" || next.id == "pilot") {
    const auto missing = missingBomRoles(attachedRoles, package);
    // Only these three packages are held back by a missing BOM; the others move on even when
    // `missing` has entries.
    if (!missing.empty() &&
        (package.id == "redesign" || package.id == "ground_up" || package.id == "full_rd")) {
      std::string labels;
      for (const auto& role : missing) {
        // Two missing roles read as "eBOM, Assembly BOM" in the message.
        if (!labels.empty()) labels += ", ";
        labels += bomRoleLabel(role);
      }
      return refuse("Attach " + labels + " before an off-line proto.");
    }
  }
  if (next.lineStop) {
    // Roles are lower-cased but not trimmed here, so "Assembly" counts and " assembly" does not.
    const bool hasAssembly = std::any_of(attachedRoles.begin(), attachedRoles.end(),
                                         [](const std::string& r) { return lower(r) == "assembly"; });
    // The proto build is demanded only when production must keep running and there is an assembly
    // BOM to build from.
    if (doNotStopProduction && !hasProtoBuild && hasAssembly)
      return refuse("Release an off-line proto build from the attached assembly BOM first.");
    if (openCutover > 0)
      return refuse("Finish " + std::to_string(openCutover) + " cutover check" +
                    (openCutover == 1 ? "" : "s") + " first.");
  }
  // The id is copied into a string, so the result does not depend on the table.
  return GateAdvance{.ok = true, .nextGate = std::string(next.id), .message = std::nullopt};
}

}  // namespace app
