// The organization's connected card-payment account and card checkouts of its invoices. The
// provider is out of reach, so these stand in for it: accounts live in
// app_private.stripe_stand_in_accounts (their flags are what the provider would report),
// onboarding pages are addresses on the stand-in origin, checkouts are opened as
// stripe_stand_in.h tells, and every session made is recorded in the outbox. The public pay link
// needs no sign-in: its token is what it trusts.
#include "backend/server/functions/stripe_connect.h"
#include "backend/server/auth/pg_json.h"
#include "backend/server/auth/secrets.h"
#include "backend/server/core/caller.h"
#include "backend/server/functions/registry.h"
#include "backend/server/functions/stripe_stand_in.h"

namespace backend::functions {

// Final slashes are taken off one by one, so callers can append a path that begins with "/". An
// origin ending in "//" loses both, and one made of slashes alone ends up empty.
std::string stripeStandInOrigin(const Settings& settings) {
  // The default lies under the reserved top-level name "invalid", which does not resolve, so its
  // addresses lead nowhere real.
  std::string origin = settings.value("functions-checkout-origin")
                           .value_or("https://checkout.stripe-stand-in.invalid");
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  return origin;
}

namespace {

// Shared by the member's call and the public page, so both say the same about a closed invoice.
constexpr const char* kClosed = "This invoice is no longer open for payment.";
constexpr const char* kPayLinkPath = "/functions/v1/invoice-pay-link";

// The invoice's payment facts (see app_private.invoice_payment_facts), or null.
base::Json factsOf(Db& db, const std::string& statement, const std::vector<Param>& params) {
  // The result leaves the transaction through the captured variable. Both callers test it with
  // is_object(), which is how an unknown invoice or token is noticed.
  base::Json facts;
  inTransaction(db, nullptr, [&] { facts = queryJson(db, statement, params); });
  return facts;
}

// A new checkout session for the whole balance, and its page's address.
std::string openCheckout(const FunctionCall& call, const base::Json& facts,
                         const std::string& successUrl, const std::string& cancelUrl,
                         const char* source) {
  // The amount is the balance as it stands in these facts. Both callers have by now turned away
  // missing, closed, unready and fully paid invoices, and nothing here checks for them again.
  return openCheckoutSession(call, {{"source", source},
                                    {"organization_id", facts["organization_id"]},
                                    {"client_id", facts["client_id"]},
                                    {"invoice_id", facts["invoice_id"]},
                                    {"invoice_number", facts["invoice_number"]},
                                    {"amount", facts["balance"]},
                                    {"success_url", successUrl},
                                    {"cancel_url", cancelUrl}});
}

// Reads the organization's account, copies its flags to the organization's row and answers with
// the same values.
Response connectStatus(FunctionCall& call) {
  auto checked =
      callerOrganization(call, {"owner", "admin"}, "Only admins can refresh Stripe status.");
  // The variant holds either the organization's id or a finished refusal. The refusal has to be
  // returned first, because std::get for the string would throw on it.
  if (auto* refusal = std::get_if<Response>(&checked)) return *refusal;
  const std::string org = std::get<std::string>(checked);
  base::Json account;
  inTransaction(call.db, nullptr, [&] {
    account = queryJson(call.db,
                        "select to_json(a) from app_private.stripe_stand_in_accounts a where "
                        "a.organization_id = $1::uuid",
                        {org});
  });
  // An organization that never started onboarding gets a normal answer with a null account_id, and
  // its row is left as it was.
  if (!account.is_object()) return Response::json(200, {{"account_id", nullptr}});
  // A stored status_error plays the provider's failure: its sentence goes to the caller and the
  // flags saved earlier stay untouched.
  if (account["status_error"].is_string()) return refusedWithSentence(account["status_error"]);
  // The flags travel as the words "true" and "false" and are cast to boolean in the statement.
  // This is a second transaction, apart from the read above.
  inTransaction(call.db, nullptr, [&] {
    queryJson(call.db,
              "update public.organizations set stripe_connect_account_id = $2, "
              "stripe_connect_charges_enabled = $3::boolean, "
              "stripe_connect_onboarding_complete = $4::boolean where id = $1::uuid "
              "returning to_json(id)",
              {org, account["account_id"].get<std::string>(),
               account["charges_enabled"].get<bool>() ? "true" : "false",
               account["details_submitted"].get<bool>() ? "true" : "false"});
  });
  // Only these three fields are given out, though the whole account row was read.
  // details_submitted appears as onboarding_complete, the same pairing as in the update.
  return Response::json(200, {{"account_id", account["account_id"]},
                              {"charges_enabled", account["charges_enabled"]},
                              {"onboarding_complete", account["details_submitted"]}});
}

// Makes the organization's account or finds the one it has, then gives the address of its setup
// page. Calling it again keeps the account id and builds a new address.
Response connectOnboarding(FunctionCall& call) {
  auto checked = callerOrganization(call, {"owner", "admin"}, "Only admins can connect Stripe.");
  if (auto* refusal = std::get_if<Response>(&checked)) return *refusal;
  const std::string org = std::get<std::string>(checked);
  const std::string returnUrl = textField(call.body, "return_url");
  const std::string refreshUrl = textField(call.body, "refresh_url");
  // Checked before the account is made, so a call without both addresses leaves no row behind.
  if (returnUrl.empty() || refreshUrl.empty())
    return refused(400, "return_url and refresh_url are required");

  // One account per organization, also when two onboardings start at once.
  base::Json account;
  // The random id is used only if the insert goes in. With an account already there, "made" is
  // empty and the id comes from the table; after a fresh insert it comes from "made", since a
  // statement does not see its own inserted rows in the table. The update then stores whichever id
  // came out.
  inTransaction(call.db, nullptr, [&] {
    account =
        queryJson(call.db,
                  "with made as (insert into app_private.stripe_stand_in_accounts (account_id, "
                  "organization_id) values ($1, $2::uuid) on conflict (organization_id) do nothing "
                  "returning account_id), "
                  "acct as (select account_id from made union all select account_id from "
                  "app_private.stripe_stand_in_accounts where organization_id = $2::uuid) "
                  "update public.organizations o set stripe_connect_account_id = a.account_id "
                  "from (select account_id from acct limit 1) a where o.id = $2::uuid "
                  "returning to_json(a.account_id)",
                  {"acct_" + auth::randomToken(16), org});
  });
  // When the update touches no row there is no account id to put in an address, and nothing is
  // recorded in the outbox.
  if (!account.is_string()) return refusedWithSentence("No organization found.");
  // Both addresses may hold "?" and "&" of their own. Unencoded, these would be read as parameters
  // of the setup page.
  const std::string url = stripeStandInOrigin(call.settings) + "/setup/" +
                          account.get<std::string>() +
                          "?return_url=" + auth::percentEncode(returnUrl) +
                          "&refresh_url=" + auth::percentEncode(refreshUrl);
  call.recordInOutbox({{"organization_id", org},
                       {"account_id", account},
                       {"return_url", returnUrl},
                       {"refresh_url", refreshUrl},
                       {"url", url}});
  return Response::json(200, {{"url", url}});
}

// For a signed-in member: memberInvoice settles who asks and which invoice, and what remains is
// whether it can be paid by card now.
Response createCheckout(FunctionCall& call) {
  auto checked = memberInvoice(call);
  if (auto* refusal = std::get_if<Response>(&checked)) return *refusal;
  const base::Json& facts = std::get<MemberInvoice>(checked).facts;
  // Only a JSON true counts as ready, so a null does not pass.
  if (facts["ready"] != true)
    return refusedWithSentence("Online card payments are not set up yet.");
  // An overpaid invoice has a balance below zero and stops here too. With 100 billed, payments of
  // 100 and of 120 both end in this sentence.
  if (facts["balance"].get<double>() <= 0)
    return refusedWithSentence("This invoice has nothing left to pay.");
  return Response::json(200,
                        {{"url", openCheckout(call, facts, textField(call.body, "success_url"),
                                              textField(call.body, "cancel_url"), "invoice")}});
}

// No code here calls the three handlers directly. These objects tie each public name to its
// function, and nothing else refers to them.
const FunctionRegistration statusRegistration("stripe-connect-status", &connectStatus);
const FunctionRegistration onboardingRegistration("stripe-connect-onboarding", &connectOnboarding);
const FunctionRegistration checkoutRegistration("stripe-create-checkout", &createCheckout);

}  // namespace

// Passes no role names, where the admin calls above pass owner and admin. On success the caller
// gets the organization's id together with the facts, so it need not check either again.
std::variant<MemberInvoice, Response> memberInvoice(FunctionCall& call) {
  auto checked = callerOrganization(call, {}, "Not a member of this organization.");
  if (auto* refusal = std::get_if<Response>(&checked)) return *refusal;
  const std::string org = std::get<std::string>(checked);
  const auto id = call.body.find("invoice_id");
  // A JSON 12 passes, while 12.5 and the string "12" are refused, so the conversion to long long
  // below starts from a whole number.
  if (id == call.body.end() || !id->is_number_integer())
    return refused(400, "invoice_id must be a whole number");
  base::Json facts =
      factsOf(call.db, "select app_private.invoice_payment_facts($1::uuid, $2::bigint)",
              {org, std::to_string(id->get<long long>())});
  if (!facts.is_object()) return refusedWithSentence("Invoice not found.");
  // Tested here so that users of this function need not test for a closed invoice themselves.
  if (facts["closed"] == true) return refusedWithSentence(kClosed);
  return MemberInvoice{org, std::move(facts)};
}

// Checks run from the link itself to the state of payment, and each outcome has its own status:
// 404 unknown, 410 closed, 200 paid, 503 not ready, 303 to a checkout.
Response invoicePayLink(const Request& request, Db& db, const Settings& settings) {
  constexpr const char* kTitle = "Invoice payment";
  // Only a GET: a checkout is made for each.
  if (request.method != "GET") return htmlPage(405, kTitle, "Method not allowed");
  // A link without a token is looked up with an empty one instead of having a refusal of its own.
  const std::string token = request.queryValue("token").value_or("");
  const base::Json facts = factsOf(db, "select app_private.invoice_for_pay_token($1)", {token});
  if (!facts.is_object()) return htmlPage(404, kTitle, "This payment link is not valid.");
  if (facts["closed"] == true) return htmlPage(410, kTitle, kClosed);
  // Comes before the readiness test, so a customer who has paid is thanked even if card payments
  // were switched off since.
  if (facts["balance"].get<double>() <= 0)
    return htmlPage(200, kTitle, "This invoice has been paid. Thank you!");
  if (facts["ready"] != true)
    return htmlPage(503, kTitle,
                    "Online payment is not available for this invoice right now. Please contact "
                    "the business.");

  // The checkout comes back to this same link, which then tells whether it was paid.
  const std::string* host = request.header("host");
  // A full address is needed because the browser comes back from another page. The host is the one
  // the browser used, or localhost when it sent none, and the token is encoded to fit in a query.
  const std::string self = "http://" + (host ? *host : std::string("localhost")) + kPayLinkPath +
                           "?token=" + auth::percentEncode(token);
  const std::string name = "invoice-pay-link";
  // openCheckout wants a FunctionCall, and this route has none, so one is put together with the
  // anonymous role.
  Caller anonymous;
  anonymous.role = "anon";
  FunctionCall call{name, request, anonymous, settings, db, nullptr};
  // 303 makes the browser fetch the new address with a GET.
  Response redirect = Response::empty(303);
  redirect.header("Location", openCheckout(call, facts, self, self, "pay_link"));
  return redirect;
}

}  // namespace backend::functions
