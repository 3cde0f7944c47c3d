// The shortest decimal text that reads back to the same double, in the toolkit's form: whole values
// keep ".0", very large and very small magnitudes use an exponent ("1e+21", "1.5e-7").
#pragma once

#include <string>

namespace app {

std::string realToText(double value);
// A stored number as a form shows it for editing: whole values without decimals ("85"), others
// as realToText ("87.5"), so that saving the untouched text stores the same value.
std::string editableNumberText(double value);

}  // namespace app
