// Machine R&D engagements: the seven gates, the package types, and the pure rule that says whether
// an engagement may move to its next gate.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct EngagementGate {
  std::string_view id;
  std::string_view label;
  std::string_view description;
  bool offLine = false;
  bool lineStop = false;

  // In rank order; the position is the rank.
  static const std::vector<EngagementGate>& all();
  // Exact, case-sensitive match; the intake gate otherwise.
  static const EngagementGate& byId(std::string_view id);
};

struct EngagementPackage {
  std::string_view id;
  std::string_view label;
  std::string_view description;
  std::vector<std::string_view> deliverables;
  std::vector<std::string_view> requiredBoms;

  // In picker order.
  static const std::vector<EngagementPackage>& all();
  // Exact match; the redesign package otherwise.
  static const EngagementPackage& byId(std::string_view id);
};

struct GateAdvance {
  bool ok = false;
  std::optional<std::string> nextGate;
  std::optional<std::string> message;
};

struct EngagementEngine {
  static std::string deliverableLabel(std::string_view kind);
  static std::string bomRoleLabel(std::string_view role);
  static std::vector<std::string> missingBomRoles(const std::vector<std::string>& attachedRoles,
                                                  const EngagementPackage& package);
  // Rank / 6; 0 for an unknown id.
  static double gateProgress(std::string_view gateId);
  // `openCutover`: checklist items not yet done. `hasProtoBuild`: a build that is not cancelled
  // exists on an attached assembly BOM.
  static GateAdvance advance(const std::vector<std::string>& attachedRoles,
                             std::string_view currentGate, bool doNotStopProduction,
                             int openCutover, const EngagementPackage& package,
                             bool hasProtoBuild);
};

}  // namespace app
