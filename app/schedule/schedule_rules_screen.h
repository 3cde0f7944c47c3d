// The organization's kinds of time off with a one-line rule each: hide or show a kind, edit its
// rule, add a kind. Writes go through the time-off service; the backend refuses members.
#pragma once

#include <memory>
#include <string>

#include "app/schedule/pto_add_leave_sheet.h"
#include "app/services/time_off/pto_records.h"
#include "engine/core/element.h"

namespace app {

// The card's line under a kind's name.
std::string ptoRuleSummary(const PtoPolicy& policy);

class ScheduleRulesScreen : public ui::StatefulWidget {
 public:
  explicit ScheduleRulesScreen(PtoSheetHooks hooks = {}) : hooks(std::move(hooks)) {}
  PtoSheetHooks hooks;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
