// The packet a cell works through: a numbered checklist of steps, taken from a build's phases or
// from a BOM's routing operations.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/models/assembly_bom.h"
#include "app/models/build_order.h"
#include "base/future.h"

namespace app {

struct WorkInstructionStep {
  int sequence = 0;
  std::string title;
  std::optional<std::string> body;
  std::optional<double> hours;
  std::optional<std::string> workCenter;

  bool operator==(const WorkInstructionStep&) const = default;
};

struct WorkInstructionOperation {
  int sequence = 0;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> notes;
  double hours = 0;
  std::optional<std::string> workCenter;

  static WorkInstructionOperation of(const BomOperation& op) {
    return {op.sequence, op.name, op.description, op.notes, op.estimatedHours, op.workCenter};
  }
};

struct WorkInstructionEngine {
  // Titles trimmed ("Step" when blank), the description and notes as the body with an empty line
  // between them, lowest sequence first.
  static std::vector<WorkInstructionStep> fromOperations(
      const std::vector<WorkInstructionOperation>& operations);
  // One step per phase in routing order, without the phase's work center.
  static std::vector<WorkInstructionStep> fromPhases(const std::vector<BuildPhase>& phases);

  // "05. Frame", "110. Paint".
  static std::string stepTitle(const WorkInstructionStep& step);
  // The work center, "2.0 hr" and the body, each on its own line when present.
  static std::string stepSubtitle(const WorkInstructionStep& step);

  // A step of a build checked or unchecked through the build-order core: a check starts the
  // phase when it has not started (so the order of phases and the gates' sign-off hold) and
  // completes it, which may complete the build; an uncheck puts the phase back to pending, refused
  // while the build is complete or cancelled. None when done, else the sentence to show.
  static base::Future<std::optional<std::string>> setStepDone(BuildOrder order, BuildPhase phase,
                                                              bool done);
};

}  // namespace app
