// How the fleet's screens read the numbers typed into them, print amounts back and tell a
// failure.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <memory>
#include <string>

#include "engine/widgets/number_field.h"

namespace app::fleet_text {

// The trimmed text as a whole number; none when blank or when anything else is in it.
std::optional<std::int64_t> wholeNumber(const std::string& text);
// The trimmed text as a decimal number; none when it is not one.
std::optional<double> decimalNumber(const std::string& text);
// The number with that many decimals ("12.50").
std::string fixed(double value, int decimals);
// The failure's own text.
std::string failureText(std::exception_ptr e);
// A 4-second snack bar, only while the context is still shown.
void snack(ui::BuildContext& context, const std::string& text);
// The same for a page that may have gone meanwhile: told only while it is still shown.
void snack(const std::weak_ptr<ui::StateBase>& page, const std::string& text);
// Marks a dialog's shared state closed when the flow that showed it ends, also where it waits
// when its page goes first: what still runs for the dialog then redraws nothing that has gone.
template <typename S>
struct ClosedOnExit {
  std::shared_ptr<S> s;
  ~ClosedOnExit() { s->open = false; }
};
// A miles field of a dialog that must have them: a whole number of 0 or more, else `refused`
// under the field.
ui::Widget milesField(const char* key, std::shared_ptr<ui::TextEditingController> controller,
                      std::string label, std::string refused);

}  // namespace app::fleet_text
