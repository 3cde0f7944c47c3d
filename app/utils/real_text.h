// The shortest decimal text that reads back to the same double, in the toolkit's form: whole values
// keep ".0", very large and very small magnitudes use an exponent ("1e+21", "1.5e-7").
#pragma once

#include <string>

namespace app {

std::string realToText(double value);

}  // namespace app
