// The gallery's page of drop-downs, menus and suggestions.
#pragma once

#include "engine/core/element.h"

namespace gallery {

ui::Widget MenusPage();

}  // namespace gallery
