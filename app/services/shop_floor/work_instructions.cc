/*
 * Turns routing operations or build phases into checklist steps, words those steps for display,
 * and carries a tick back to the build. Both sources end in the same step type, so stepTitle and
 * stepSubtitle need not know where a step came from. setStepDone is the one part that changes
 * data, and it does so through BuildOrderService.
 */
#include "app/services/shop_floor/work_instructions.h"

#include <algorithm>
#include <cstdio>

#include "app/services/assembly_boms/build_order_service.h"
#include "app/utils/real_text.h"
#include "app/utils/text_format.h"

namespace app {

std::vector<WorkInstructionStep> WorkInstructionEngine::fromOperations(
    const std::vector<WorkInstructionOperation>& operations) {
  std::vector<WorkInstructionStep> steps;
  steps.reserve(operations.size());
  for (const auto& op : operations) {
    std::string title = trimmedText(op.name);
    std::string body;
    // Each part is trimmed before the emptiness test, so a blank description adds neither text nor
    // a leading gap before the notes.
    for (const auto& part : {op.description, op.notes}) {
      const std::string text = trimmedText(part);
      if (text.empty()) continue;
      if (!body.empty()) body += "\n\n";
      body += text;
    }
    steps.push_back({.sequence = op.sequence,
                     .title = title.empty() ? "Step" : title,
                     .body = body,
                     .hours = op.hours,
                     .workCenter = op.workCenter});
  }
  // A stable sort keeps operations with equal sequence numbers in the order they were given.
  std::stable_sort(steps.begin(), steps.end(),
                   [](const auto& a, const auto& b) { return a.sequence < b.sequence; });
  return steps;
}

// Text is copied untrimmed and a missing description stays null, whereas fromOperations always
// sets a body, if need be an empty one. The input order is kept, not sorted by sequence.
std::vector<WorkInstructionStep> WorkInstructionEngine::fromPhases(
    const std::vector<BuildPhase>& phases) {
  std::vector<WorkInstructionStep> steps;
  steps.reserve(phases.size());
  for (const auto& p : phases)
    steps.push_back({.sequence = p.sequence,
                     .title = p.name,
                     .body = p.description,
                     .hours = p.estimatedHours,
                     .workCenter = std::nullopt});
  return steps;
}

std::string WorkInstructionEngine::stepTitle(const WorkInstructionStep& step) {
  char number[16];
  // Two digits are a minimum: 5 gives "05" and 110 stays whole. Sixteen bytes hold the longest int
  // with its sign.
  std::snprintf(number, sizeof number, "%02d", step.sequence);
  return std::string(number) + ". " + step.title;
}

std::string WorkInstructionEngine::stepSubtitle(const WorkInstructionStep& step) {
  std::vector<std::string> lines;
  if (step.workCenter && !step.workCenter->empty()) lines.push_back(*step.workCenter);
  if (step.hours && *step.hours > 0) lines.push_back(realToText(*step.hours) + " hr");
  if (step.body && !step.body->empty()) lines.push_back(*step.body);
  std::string out;
  for (const auto& l : lines) out += (out.empty() ? "" : "\n") + l;
  return out;
}

base::Future<std::optional<std::string>> WorkInstructionEngine::setStepDone(BuildOrder order,
                                                                            BuildPhase phase,
                                                                            bool done) {
  BuildOrderService& core = BuildOrderService::instance();
  if (!done) {
    // Judged by the order as the caller passed it in; it is not read again here.
    if (order.status == "complete" || order.status == "cancelled")
      co_return "Reopen the work order first.";
    co_await core.updatePhaseStatus(phase.id, "pending");
    co_return std::nullopt;
  }
  // Ticking a finished phase again succeeds without another call to the core.
  if (phase.isComplete()) co_return std::nullopt;
  // A refusal to start is returned as it is, and the phase is then not completed.
  if (!phase.isInProgress())
    if (auto refused = co_await core.startPhase(phase.id)) co_return refused;
  co_return co_await core.completePhase(phase.id, std::nullopt);
}

}  // namespace app
