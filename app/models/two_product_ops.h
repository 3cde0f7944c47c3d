// The house plan's calendar engine and money text: phases laid out back to back, the slip of the
// remaining phases, board columns, crew job titles and notes. Pure functions over plain values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/models/flip_plan.h"

namespace app {

struct ScheduledFlipPhase {
  std::string title;
  HouseDay start;
  HouseDay end;  // inclusive
  std::vector<std::string> tasks;
  int sortOrder = 0;
};

struct HouseSlippablePhase {
  std::string id;
  std::string status;
  std::optional<HouseDay> startDate, endDate;
};

struct HouseSlippedPhase {
  std::string id;
  std::optional<HouseDay> startDate, endDate;
};

struct ZivoZoreEngine {
  static std::vector<ScheduledFlipPhase> layout(const HouseDay& start,
                                                const std::vector<FlipPhaseSpec>& specs);
  // The last day of a phase of that many days; a phase covers at least its first day.
  static HouseDay endDateFor(int days, const HouseDay& start);
  static std::string boardColumn(const std::string& status);
  // "$1200", "$1234.50", "-$3": the amount as its shortest decimal text, cents half up.
  static std::string money(double amount);
  // Keeps digits, points and minus signs and reads the rest; none when that is no number.
  static std::optional<double> parseMoney(const std::string& text);
  static std::string jobTitle(const std::string& houseName, const std::string& phaseTitle);
  static std::string buyNotes(const std::vector<std::string>& lines);
  // The task list of the first template phase with that title, case aside.
  static std::vector<std::string> tasksForPhaseTitle(const std::string& title);
};

struct ZivoZoreOps {
  // Phases walked in the order given, from the from-phase on; done, skipped and undated ones stay.
  static std::vector<HouseSlippedPhase> slipRemaining(
      int days, const std::string& fromPhaseId, const std::vector<HouseSlippablePhase>& phases);
};

}  // namespace app
