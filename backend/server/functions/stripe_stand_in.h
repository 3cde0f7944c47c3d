// The card-payment provider is out of reach; its hosted pages are stood in for by addresses on a
// configured origin (setting "functions-checkout-origin").
#pragma once

#include <string>

#include "backend/server/core/settings.h"

namespace backend::functions {

// The origin without a final "/".
std::string stripeStandInOrigin(const Settings& settings);

}  // namespace backend::functions
