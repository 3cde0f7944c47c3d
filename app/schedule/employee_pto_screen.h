// Every member of the organization with what time off needs to know of them: hire date and years,
// whether they have a rule of their own, and their bank. A tap opens the person editor.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/schedule/pto_add_leave_sheet.h"
#include "app/services/time_off/pto_records.h"
#include "base/time.h"
#include "engine/core/element.h"

namespace app {

// "Hired March 2019 · 6 years. ", empty without a hire date.
std::string ptoYearsLine(const PtoPerson& person, const base::DateTime& now);
// The first three tracked kinds the person has a bank row of, in policy order.
std::string ptoBankLine(const std::string& userId, const std::vector<PtoPolicy>& policies,
                        const std::vector<PtoBalance>& balances);

class EmployeePtoScreen : public ui::StatefulWidget {
 public:
  explicit EmployeePtoScreen(PtoSheetHooks hooks = {}) : hooks(std::move(hooks)) {}
  PtoSheetHooks hooks;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
