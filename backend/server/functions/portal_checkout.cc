// Card payment of an invoice from the client portal. The payment provider is out of reach, so
// this stands in for its checkout: after the database's check of the token, the invoice and the
// amount, a session is opened (see stripe_stand_in.h) and the answer is the address of its page.
// Refusals come back with status 200 and "error", so the page can show the sentence.
// The provider sends the customer back to the two return addresses after paying, so both must be
// on the public pages' own origin (setting "functions-portal-origin", comma separated, compared
// by scheme, host and port; default the build's public web origin, and on a server listening on
// a loopback address also any port of this machine, where the local public pages run). Any
// other is refused with 400: a link that pays and then lands on someone else's site.
#include "backend/server/auth/pg_json.h"
#include "backend/server/auth/redirect_allow.h"
#include "backend/server/functions/portal.h"
#include "backend/server/functions/registry.h"
#include "backend/server/functions/stripe_stand_in.h"

namespace backend::functions {
namespace {

std::vector<std::string> portalOrigins(const Settings& settings) {
  if (auto configured = settings.value("functions-portal-origin"))
    return auth::splitList(*configured);
  std::vector<std::string> origins = {BALTRUNE_PUBLIC_WEB_ORIGIN};
  if (auth::isLoopbackHost(settings.host)) {
    origins.push_back("http://127.0.0.1");
    origins.push_back("http://localhost");
  }
  return origins;
}

Response portalCheckout(FunctionCall& call) {
  if (call.request.method != "POST") return refused(405, "Method not allowed");
  if (!call.body.is_object()) return refused(400, "The body must be a JSON object");
  const auto& body = call.body;

  // A missing or malformed id is checked like an unknown one, after the token.
  Param invoice;
  if (auto it = body.find("invoice_id"); it != body.end() && it->is_number_integer())
    invoice = std::to_string(it->get<long long>());
  Param amount;
  if (auto it = body.find("amount"); it != body.end() && !it->is_null()) {
    if (!it->is_number()) return refusedWithSentence("The amount must be a number.");
    amount = it->dump();
  }

  base::Json checked;
  try {
    inTransaction(call.db, nullptr, [&] {
      checked = queryJson(call.db,
                          "select app_private.portal_checkout_invoice($1, $2::bigint, "
                          "$3::numeric)::text",
                          {textField(body, "access_token"), invoice, amount});
    });
  } catch (const PgError& e) {
    if (e.sqlstate != kPortalTokenRefused) throw;
    return refusedWithSentence(e.message);
  }
  if (!checked.is_object()) return refused(500, "The check gave no answer.");
  if (checked.value("ok", false) != true) return refusedWithSentence(checked.value("error", ""));
  const std::vector<std::string> origins = portalOrigins(call.settings);
  for (const char* key : {"success_url", "cancel_url"}) {
    if (!auth::redirectAllowed(textField(body, key), origins))
      return refused(400, std::string(key) + " must be an address on the client portal's site.");
  }

  const std::string url =
      openCheckoutSession(call, {{"organization_id", checked["organization_id"]},
                                 {"client_id", checked["client_id"]},
                                 {"invoice_id", std::stoll(*invoice)},
                                 {"invoice_number", checked["invoice_number"]},
                                 {"amount", checked["amount"]},
                                 {"success_url", textField(body, "success_url")},
                                 {"cancel_url", textField(body, "cancel_url")}});
  return Response::json(200, {{"url", url}});
}

const FunctionRegistration portalCheckoutRegistration("stripe-portal-checkout", &portalCheckout);

}  // namespace
}  // namespace backend::functions
