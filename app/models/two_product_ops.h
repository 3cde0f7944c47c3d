// The house plan's calendar engine and money text: phases laid out back to back, the slip of the
// remaining phases, board columns, crew job titles and notes. Pure functions over plain values.
#pragma once

#include <cstdint>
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

// One phase on the owner's week.
struct HouseWeekItem {
  std::string houseId;
  std::string houseName;
  std::string title;
  std::optional<HouseDay> start, end;
  std::optional<std::string> blockedReason;
};

struct ZivoZoreOps {
  // Phases walked in the order given, from the from-phase on; done, skipped and undated ones stay.
  static std::vector<HouseSlippedPhase> slipRemaining(
      int days, const std::string& fromPhaseId, const std::vector<HouseSlippablePhase>& phases);
  // Monday (local midnight) of the week that holds the date, and that week's Sunday.
  static HouseDay weekStart(const base::DateTime& date);
  static HouseDay weekEnd(const base::DateTime& date);
  // The week's update, house by house, as plain text for a message.
  static std::string ownerWeekText(const std::vector<HouseWeekItem>& items,
                                   const HouseDay& weekStart);
};

// One thing across the houses that needs the owner.
struct HouseAttentionFlag {
  std::string houseId;
  std::string houseName;
  std::string kind;  // blocked, budget, draw, inspection, permit, punch
  std::string message;
};

struct HouseOwnerDesk {
  std::vector<HouseRecord> houses;
  std::vector<HouseWeekItem> week;
  std::vector<HouseAttentionFlag> flags;
  HouseDay weekStart = base::DateTime::fromMicrosecondsSinceEpoch(0);
};

struct HouseAttention {
  struct Phase {
    std::string title, status;
    std::optional<std::string> blockedReason;
    std::optional<HouseDay> blockedUntil;
  };
  struct Draw {
    std::string title, status;
    std::optional<HouseDay> dueDate;
  };
  struct Inspection {
    std::string title, status;
  };
  struct Permit {
    std::string title, status;
    std::optional<HouseDay> expiresAt;
  };
  struct House {
    HouseBudgetLine budget;
    std::optional<HouseDay> coDate;
    std::vector<Draw> draws;
    std::string houseId, houseName;
    std::vector<Inspection> inspections;
    int openPunches = 0;
    std::vector<Permit> permits;
    std::vector<Phase> phases;
    base::DateTime today = base::DateTime::fromMicrosecondsSinceEpoch(0);  // its day counts
  };
  static std::vector<HouseAttentionFlag> scan(const House& house);
};

// One need to buy, as a caller reports it.
struct BuyNeed {
  std::string key;  // blank: the label
  std::string label;
  double quantity = 0;
  std::optional<std::string> unit;
  double onHand = 0;
  std::optional<std::string> reason;
  std::optional<std::string> source;
  std::optional<std::int64_t> partId;
  std::optional<double> estimatedCost;
  bool dueThisWeek = false;
};

// One merged line of a weekly buy list.
struct BuyWeekLine {
  std::string label;
  double onHand = 0;
  double quantity = 0;
  std::optional<std::string> unit;
  std::optional<std::int64_t> partId;
  // For the whole quantity.
  std::optional<double> estimatedCost;
  std::vector<std::string> reasons;
  std::vector<std::string> sources;
  bool dueThisWeek = false;

  // The reasons, then the sources, joined by " · ".
  std::string why() const;
};

struct BuyWeekEngine {
  // Needs of one key (trimmed, case aside) become one line; due lines first, then by label.
  static std::vector<BuyWeekLine> merge(const std::vector<BuyNeed>& needs);
};

}  // namespace app
