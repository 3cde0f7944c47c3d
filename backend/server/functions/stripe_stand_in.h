// The card-payment provider is out of reach. Where an outside checkout is configured (setting
// "functions-checkout-origin"), its hosted pages are stood in for by addresses on that origin;
// otherwise this server's own checkout page takes the payment. Onboarding pages are always
// addresses on the configured origin.
#pragma once

#include <string>

#include "backend/server/core/db.h"
#include "backend/server/core/http.h"
#include "backend/server/core/settings.h"
#include "backend/server/functions/registry.h"
#include "base/json.h"

namespace backend::functions {

// Where the server's own checkout page is served, without an API key.
inline constexpr const char* kCheckoutPagePath = "/functions/v1/checkout-page";

// The origin without a final "/".
std::string stripeStandInOrigin(const Settings& settings);

// A new checkout session for `session` (organization_id, client_id, invoice_id, invoice_number,
// amount, success_url, cancel_url, and source when known): recorded in the outbox as what the
// provider would be sent, and kept for the own checkout page when no outside one is configured.
// Gives the address the customer pays at.
std::string openCheckoutSession(const FunctionCall& call, base::Json session);

// The own checkout page, GET /functions/v1/checkout-page?session=...: the amount with "Pay" and
// "Cancel"; their POST finishes the session once and sends the browser to its success or cancel
// address.
Response checkoutPage(const Request& request, Db& db);

}  // namespace backend::functions
