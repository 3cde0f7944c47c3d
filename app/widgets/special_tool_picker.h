// The special tools a job needs, as chips, with a search of the company's tools and a way to
// record a rented tool and where it came from. The parent owns the list: every change is handed
// back through onChanged and comes in again as needs.
#pragma once

#include <functional>
#include <vector>

#include "app/services/resources/special_tool_needs.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

using CompanyToolLoader = std::function<base::Future<std::vector<CompanyToolChoice>>()>;

struct SpecialToolPickerProps {
  ui::Key key;
  std::vector<SpecialToolNeed> needs;
  std::function<void(std::vector<SpecialToolNeed>)> onChanged;
  std::vector<CompanyToolChoice> initialCompanyTools;
  // Run once when the picker opens; its answer replaces the initial tools.
  CompanyToolLoader loadCompanyTools;
  // Chips only: no search, rental switch or remove icons.
  bool readOnly = false;
};

class SpecialToolPicker {
 public:
  // The registry's tools with their specialty-tool resources; never fails (a source that fails
  // counts as empty).
  static base::Future<std::vector<CompanyToolChoice>> loadCompanyTools();
};
ui::Widget SpecialToolPicker(SpecialToolPickerProps p);

// What a chip reads: the name, and for a rental where it came from.
std::string specialToolChipLabel(const SpecialToolNeed& need);

}  // namespace app
