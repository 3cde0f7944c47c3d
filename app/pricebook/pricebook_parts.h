// Where the pricebook's item dialog finds the parts an item can link to.
#pragma once

#include <vector>

#include "base/future.h"
#include "base/json.h"

namespace app {

// The organization's active parts from the parts catalog, as rows of the parts table.
base::Future<std::vector<base::Json>> loadPricebookParts();

}  // namespace app
