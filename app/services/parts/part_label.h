// How a catalog part is named on document lines and in pickers.
#pragma once

#include <string>

#include "app/backend/supabase/database/tables/parts.h"

namespace app {

// Its description, else its part number, else "Part #" and its id.
std::string catalogPartTitle(const PartsRow& part);

}  // namespace app
