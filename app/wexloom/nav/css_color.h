// Colours in CSS notation: the short hex form a colour parameter is written in, and the notations
// a colour text may arrive in.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/geometry.h"

namespace app {

// "#rrggbbaa" in lower case, the alpha pair left out when opaque, each pair written as one digit
// when every pair is a doubled digit ("#fff", "#ff000080").
std::string cssHexColor(ui::Color color);

// Hex with 3, 4, 6 or 8 digits (alpha last), rgb()/rgba(), hsl()/hsla() or a CSS colour keyword,
// blanks around it ignored. Throws std::invalid_argument for anything else.
ui::Color parseCssColor(std::string_view text);

}  // namespace app
