// The sheet where a manager sets how one kind of time off is earned and spent. It saves nothing
// itself: "Save rule" closes it with the edited copy, and the caller stores that.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/time_off/pto_records.h"
#include "base/future.h"
#include "engine/core/element.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {

// An amount as typed: trimmed, thousands commas dropped; none when blank or not a number.
std::optional<double> ptoReadAmount(const std::string& text);
// Years and notice: trimmed, commas kept; none unless a whole number.
std::optional<int> ptoReadWhole(const std::string& text);

// One year range as its fields hold it.
struct PtoBandText {
  std::string minYears = "0";
  std::string maxYears;
  std::string earned;
  std::string per = "40";
  bool stopAtYearly = true;

  static PtoBandText example();
  static PtoBandText fromBand(const PtoServiceBand& band);
  // The band the range describes, without its yearly stop; none when it cannot earn.
  std::optional<PtoServiceBand> preview(const std::string& leaveType) const;
};

// Everything the editor lets a manager change, as the fields and pickers hold it.
struct PtoPolicyDraft {
  std::string method;
  std::string payPeriod;
  std::string excess;
  std::string yearEnd;
  int fiscalMonth = 1;
  bool needsApproval = true;
  bool proof = false;
  bool bank = true;
  std::string perHour, perPeriod, cap, carry, autoApprove, notice, dayHours, weeks;
  std::vector<PtoBandText> bands;

  static PtoPolicyDraft from(const PtoPolicy& policy);
  // The policy as saved: what the method and year-end rule leave out keeps its stored value or
  // goes empty, as each column's rule says.
  PtoPolicy apply(const PtoPolicy& policy) const;
};

// "January" to "December" for 1 to 12.
const std::string& ptoMonthName(int month);

// The seven methods with their entry texts, in menu order.
const std::vector<std::pair<std::string, std::string>>& ptoAccrualMethods();
// The methods, and the current one as itself when this version does not know it.
std::vector<std::pair<std::string, std::string>> ptoMethodEntries(const std::string& current);
const std::vector<std::pair<std::string, std::string>>& ptoPayPeriods();
const std::vector<std::pair<std::string, std::string>>& ptoYearEndActions();
std::vector<std::pair<int, std::string>> ptoMonthEntries();

// A rule field; `onChanged` for what redraws as it is typed.
ui::Widget ptoField(const std::string& key,
                    const std::shared_ptr<ui::TextEditingController>& controller,
                    const std::string& label, const std::string& helper = "",
                    std::function<void(const std::string&)> onChanged = {});

// A picker over labelled values; choosing nothing keeps the value.
template <typename T>
ui::Widget ptoDropdown(const std::string& key, const std::string& label, T value,
                       std::vector<std::pair<T, std::string>> entries,
                       std::function<void(T)> onPick, const std::string& helper = "") {
  std::vector<ui::DropdownMenuItem<T>> items;
  for (auto& [v, text] : entries) items.push_back({v, ui::Text(text)});
  return ui::DropdownButton<T>({.key = ui::ValueKey(key),
                                .value = value,
                                .items = std::move(items),
                                .onChanged =
                                    [onPick = std::move(onPick)](std::optional<T> picked) {
                                      if (picked) onPick(*picked);
                                    },
                                .decoration = {.labelText = label, .helperText = helper},
                                .isExpanded = true});
}

// Whether the method is earned as a grant per period (and so shows the hours-granted field).
bool ptoGrantsPerPeriod(const std::string& method);

// Opens the editor full-height; `error` is shown above "Save rule" (a save that just failed).
// Gives the edited policy, or none when dismissed.
base::Future<std::optional<PtoPolicy>> showPtoPolicyEditor(ui::BuildContext& context,
                                                          PtoPolicy policy,
                                                          std::optional<std::string> error = {});

}  // namespace app
