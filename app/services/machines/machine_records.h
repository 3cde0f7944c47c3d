// A built machine and one entry of its life history, read from their backend rows, with the
// labels staff and customers see.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/time.h"

namespace app {

struct MachineRecord {
  std::string id;
  std::optional<std::string> chassisVin;
  std::optional<std::string> machineSerial;
  std::optional<std::string> displayName;
  std::optional<std::string> customerName;
  std::optional<std::int64_t> chassisYear;
  std::optional<std::string> chassisMake;
  std::optional<std::string> chassisModel;
  std::optional<std::int64_t> currentBuildOrderId;
  std::string status = "in_build";

  // "id" and "organization_id" must be text; a value of another type than its column's raises
  // base::JsonTypeError.
  static MachineRecord fromMap(const base::Json& row);

  std::string title() const;
  std::string subtitle() const;
  std::string statusLabel() const;
};

struct MachineProcessUpdate {
  std::string id;
  std::string processType = "other";
  std::string lifecycleStage = "build";
  std::optional<std::string> title;
  std::optional<std::string> notes;
  std::optional<std::string> photoPath;
  base::DateTime createdAt = base::DateTime::fromMicrosecondsSinceEpoch(0);

  // As MachineRecord::fromMap; a missing or unreadable creation time is now.
  static MachineProcessUpdate fromMap(const base::Json& row);

  static std::string_view labelForStage(std::string_view stage);
  static std::string_view labelForProcess(std::string_view processType);

  struct Choice {
    std::string_view value;
    std::string_view label;
  };
  // In the order the compose dialogs offer them, "other" last.
  static const std::vector<Choice>& stageChoices();
  static const std::vector<Choice>& processChoices();
  // The process type preselected when a stage is chosen; none for a stage that keeps the current
  // choice.
  static std::optional<std::string_view> suggestedProcessFor(std::string_view stage);
  // The machine status a posted update moves the machine to; none leaves it.
  static std::optional<std::string_view> machineStatusAfter(std::string_view stage);
};

}  // namespace app
