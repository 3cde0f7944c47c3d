// The server's own checkout page, standing in for the provider's hosted one. A session is known
// only by its id, 24 random bytes handed to the customer's browser alone; paying it records the
// payment as the provider's confirmation would, and a session is paid or cancelled once.
#include <cstdio>

#include "backend/server/auth/pg_json.h"
#include "backend/server/auth/secrets.h"
#include "backend/server/core/http.h"
#include "backend/server/core/public_address.h"
#include "backend/server/functions/stripe_stand_in.h"

namespace backend::functions {
namespace {

constexpr const char* kTitle = "Checkout";
constexpr const char* kNotOpen = "This checkout is no longer open.";

std::optional<std::string> outsideCheckoutOrigin(const Settings& settings) {
  auto origin = settings.value("functions-checkout-origin");
  if (origin && origin->empty()) return std::nullopt;
  return origin;
}

std::string dollars(const base::Json& amount) {
  char text[64];
  std::snprintf(text, sizeof text, "$%.2f", amount.is_number() ? amount.get<double>() : 0.0);
  return text;
}

// The form's "choice" ("pay" or "cancel").
std::string choiceOf(const std::string& form) {
  for (const auto& [name, value] : parseQueryString(form))
    if (name == "choice") return value;
  return "";
}

// A page the browser must not keep, frame or pass on in a referrer: its address is the session.
Response privatePage(Response page) {
  page.header("Cache-Control", "no-store");
  page.header("Referrer-Policy", "no-referrer");
  page.header("X-Frame-Options", "DENY");
  return page;
}

Response payPage(const base::Json& session) {
  const std::string number = textField(session, "invoice_number");
  Response page;
  page.contentType = "text/html; charset=utf-8";
  page.body =
      "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width, initial-scale=1\"><title>" +
      std::string(kTitle) +
      "</title><style>:root{color-scheme:light dark}body{font-family:sans-serif;max-width:24rem;"
      "margin:3rem auto;padding:0 1rem}.amount{font-size:2rem;margin:.5rem 0 1.5rem}"
      "button{font-size:1rem;padding:.6rem 1.4rem;margin-right:.75rem}</style><h1>" +
      htmlEscape(number.empty() ? std::string(kTitle) : number) + "</h1><p class=\"amount\">" +
      htmlEscape(dollars(session["amount"])) +
      "</p><p>Test checkout: no card is charged.</p><form method=\"post\"><button name=\"choice\" "
      "value=\"pay\">Pay</button><button name=\"choice\" value=\"cancel\">Cancel</button></form>";
  return privatePage(std::move(page));
}

}  // namespace

std::string openCheckoutSession(const FunctionCall& call, base::Json session) {
  const std::string id = "cs_" + auth::randomToken(24);
  std::string url;
  if (outsideCheckoutOrigin(call.settings)) {
    url = stripeStandInOrigin(call.settings) + "/c/pay/" + id;
  } else {
    url = publicBaseUrl(call.request, call.settings) + kCheckoutPagePath + "?session=" + id;
    base::Json kept = session;
    kept["session_id"] = id;
    inTransaction(call.db, nullptr, [&] {
      queryJson(call.db,
                "insert into app_private.checkout_sessions (session_id, organization_id, "
                "invoice_id, invoice_number, amount, success_url, cancel_url) select session_id, "
                "organization_id, invoice_id, invoice_number, amount, success_url, cancel_url "
                "from jsonb_populate_record(null::app_private.checkout_sessions, $1::jsonb) "
                "returning to_json(session_id)",
                {kept.dump()});
    });
  }
  session["checkout_session_id"] = id;
  session["url"] = url;
  session["currency"] = "usd";
  call.recordInOutbox(session);
  return url;
}

Response checkoutPage(const Request& request, Db& db) {
  const std::string session = request.queryValue("session").value_or("");
  if (request.method == "POST") {
    const std::string choice = choiceOf(request.body);
    if (choice != "pay" && choice != "cancel")
      return privatePage(htmlPage(400, kTitle, "Choose Pay or Cancel."));
    base::Json finished;
    try {
      inTransaction(db, nullptr, [&] {
        finished = queryJson(db, "select app_private.finish_checkout_session($1, $2::boolean)",
                             {session, choice == "pay" ? "true" : "false"});
      });
    } catch (const PgError& e) {
      // The payment's own refusal (the invoice gone, or no longer taking it): the session stays
      // open and the sentence is shown.
      if (!e.sqlstate.starts_with("P0")) throw;
      return privatePage(htmlPage(409, kTitle, e.message));
    }
    if (!finished.is_object()) return privatePage(htmlPage(404, kTitle, kNotOpen));
    Response back = Response::empty(303);
    back.header("Location", finished["url"].get<std::string>());
    return privatePage(std::move(back));
  }
  if (request.method != "GET" && request.method != "HEAD")
    return privatePage(htmlPage(405, kTitle, "Method not allowed"));
  base::Json open;
  inTransaction(db, nullptr, [&] {
    open = queryJson(db,
                     "select to_jsonb(s) from app_private.checkout_sessions s where session_id = "
                     "$1 and outcome is null",
                     {session});
  });
  if (!open.is_object()) return privatePage(htmlPage(404, kTitle, kNotOpen));
  return payPage(open);
}

}  // namespace backend::functions
