// Consumer-financing checkouts, one function per provider ("wisetack-session", ...). The
// providers are out of reach, so these stand in for them: the organization's credentials are read
// here, on the server, from app_private.financing_configs, the session is recorded in the outbox
// without them, and the answer is an address on the configured origin (setting
// "functions-financing-origin").
#include "backend/server/auth/pg_json.h"
#include "backend/server/auth/secrets.h"
#include "backend/server/functions/registry.h"
#include "backend/server/functions/stripe_connect.h"

namespace backend::functions {
namespace {

Response financingSession(FunctionCall& call, const std::string& provider,
                          const std::string& displayName) {
  auto checked = memberInvoice(call);
  if (auto* refusal = std::get_if<Response>(&checked)) return *refusal;
  const auto& [org, facts] = std::get<MemberInvoice>(checked);
  const auto amount = call.body.find("amount");
  if (amount == call.body.end() || !amount->is_number())
    return refused(400, "amount must be a number");

  base::Json entry;
  inTransaction(call.db, nullptr, [&] {
    entry = queryJson(call.db, "select app_private.financing_entry($1::uuid, $2)", {org, provider});
  });
  if (!entry.is_object())
    return refusedWithSentence(displayName + " is not set up for this organization.");
  const double requested = amount->get<double>();
  const double balance = facts["balance"].get<double>();
  if (!(requested > 0)) return refusedWithSentence("The amount to finance must be more than $0.");
  // Half a cent over the balance is allowed for rounding.
  if (requested > balance + 0.005)
    return refusedWithSentence("The amount to finance is more than the balance owing.");

  const std::string session = "fs_" + auth::randomToken(24);
  std::string origin = call.settings.value("functions-financing-origin")
                           .value_or("https://financing.stand-in.invalid");
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  const std::string url = origin + "/" + provider + "/apply/" + session;
  call.recordInOutbox({{"provider", provider},
                       {"session_id", session},
                       {"checkout_url", url},
                       {"organization_id", org},
                       {"client_id", facts["client_id"]},
                       {"invoice_id", facts["invoice_id"]},
                       {"invoice_number", facts["invoice_number"]},
                       {"amount", requested}});
  return Response::json(200, {{"checkout_url", url}, {"session_id", session}});
}

const FunctionRegistration wisetackRegistration("wisetack-session", [](FunctionCall& call) {
  return financingSession(call, "wisetack", "Wisetack");
});
const FunctionRegistration affirmRegistration("affirm-session", [](FunctionCall& call) {
  return financingSession(call, "affirm", "Affirm");
});
const FunctionRegistration klarnaRegistration("klarna-session", [](FunctionCall& call) {
  return financingSession(call, "klarna", "Klarna");
});

}  // namespace
}  // namespace backend::functions
