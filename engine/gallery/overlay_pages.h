// Gallery pages of the implicit animations, the pickers and the sheets and dialogs. `open` names
// a dialog or sheet to show at once ("date", "range", "time"; "simple", "long", "sheet"), for
// screenshots; empty shows the page alone.
#pragma once

#include <string>

#include "engine/core/element.h"

namespace gallery {

ui::Widget motionPage(const std::string& open);
ui::Widget pickersPage(const std::string& open);
ui::Widget sheetsPage(const std::string& open);

}  // namespace gallery
