// Sign-in through an outside provider (by way of the local stand-in), and the PKCE exchange of
// the code that ends it or an e-mailed link.
#include <algorithm>

#include "backend/server/auth/auth_flow.h"
#include "backend/server/auth/external_provider.h"
#include "backend/server/auth/secrets.h"
#include "base/debug_log.h"

namespace backend::auth::internal {

namespace {

// Counted from the flow row's created_at, and checked both when the sandbox answers and when the
// browser reaches callback().
constexpr long long kFlowSeconds = 600;      // an OAuth round trip
// Counted from auth_code_issued_at, not from created_at, so time spent at the provider does not
// shorten it.
constexpr long long kAuthCodeSeconds = 300;  // a PKCE code waiting for its exchange

}  // namespace

// Last step of a PKCE flow: the app shows the code from its redirect together with the verifier
// whose challenge was stored when the flow began. The code is matched by digest, as the row does
// not hold the code itself.
Response Flow::pkceGrant(const Json& body) {
  std::string code = text(body, "auth_code");
  std::string verifier = text(body, "code_verifier");
  if (code.empty() || verifier.empty()) {
    throw authError(400, "validation_failed",
                    "invalid request: both auth code and code verifier should be non-empty");
  }
  // Deleting and reading in one statement spends the code: of two requests bringing the same one,
  // a single request gets the row.
  Json f =
      one("delete from auth.flow_state where auth_code_hash = $1 returning "
          "json_build_object('user_id', user_id, "
          "'challenge', code_challenge, 'method', code_challenge_method, 'auth_method', "
          "authentication_method, "
          "'age', extract(epoch from now() - auth_code_issued_at)::bigint)",
          {sha256Hex(code)});
  if (f.is_null() || !f["user_id"].is_string()) {
    throw authError(404, "flow_state_not_found", "invalid flow state, no valid flow state found");
  }
  if (f["age"].get<long long>() > kAuthCodeSeconds) {
    // Returned through pendingError_, not thrown, so that the delete above stands: an expired
    // code, or one tried with a wrong verifier below, cannot be tried again.
    pendingError_ =
        authError(400, "flow_state_expired", "invalid flow state, flow state has expired");
    return Response::empty(400);
  }
  if (!pkceMatches(f["method"].get<std::string>(), f["challenge"].get<std::string>(), verifier)) {
    pendingError_ = authError(403, "bad_code_verifier",
                              "code challenge does not match previously saved code verifier");
    return Response::empty(403);
  }
  return Response::json(200, newSession(f["user_id"], f["auth_method"]));
}

// Starts a provider sign-in: stores a flow row and sends the browser to the provider's own page or
// to the sandbox. A provider has to be listed in c_.providers in either case; having an address in
// c_.external is not enough.
Response Flow::authorize() {
  std::string provider = lower(r_.queryValue("provider").value_or(""));
  auto external = c_.external.find(provider);
  // Outside providers are reached through their configured addresses, else the local stand-in.
  if (std::find(c_.providers.begin(), c_.providers.end(), provider) == c_.providers.end() ||
      (external == c_.external.end() && !c_.providerSandbox)) {
    throw authError(400, "validation_failed", "Unsupported provider: provider is not enabled");
  }
  std::string redirectTo = redirectParam();
  // The PKCE values come in the query here, while pkceFlow() reads them from a JSON object such as
  // the sign-up body, so they are wrapped in one.
  Json flowParams = {
      {"code_challenge", r_.queryValue("code_challenge").value_or("")},
      {"code_challenge_method", r_.queryValue("code_challenge_method").value_or("")}};
  // The id of the flow row travels as the OAuth state, which is how callback() finds its way back
  // to this request and its redirect address.
  std::optional<std::string> flowId =
      pkceFlow(flowParams, provider, "oauth", std::nullopt, redirectTo);
  if (!flowId) {
    // Without PKCE the tokens go back in the address fragment; the flow row still carries the
    // state.
    flowId =
        one("insert into auth.flow_state (code_challenge, code_challenge_method, provider_type, "
            "authentication_method, redirect_to) values ('', 'plain', $1, 'implicit', $2) "
            "returning to_json(id)",
            {provider, redirectTo})
            .get<std::string>();
  }
  // externalCallback() repeats this address when it trades the code, and OAuth wants the two to be
  // the same, so they have to change together.
  const std::string callbackUrl = c_.siteUrl + "/auth/v1/callback";
  auto scopes = r_.queryValue("scopes");
  std::string location;
  // Missing or empty scopes become "email", because the account is found by the address the
  // provider reports. The state needs no encoding, being a uuid.
  if (external != c_.external.end()) {
    location =
        withParams(external->second.authorizeUrl,
                   "response_type=code&client_id=" + percentEncode(external->second.clientId) +
                       "&redirect_uri=" + percentEncode(callbackUrl) + "&state=" + *flowId +
                       "&scope=" + percentEncode(scopes && !scopes->empty() ? *scopes : "email"),
                   '?');
  } else {
    location = c_.siteUrl +
               "/auth/v1/provider-sandbox/authorize?provider=" + percentEncode(provider) +
               "&state=" + *flowId + "&redirect_uri=" + percentEncode(callbackUrl);
    if (scopes) location += "&scope=" + percentEncode(*scopes);
  }
  return Response::empty(302).header("Location", location);
}

// Stands in for the outside provider's sign-in page: `login_hint` is the account the person
// signs in with. It answers as a provider does, by sending the browser back with a code.
Response Flow::providerSandbox() {
  if (!c_.providerSandbox) throw authError(404, "not_found", "Not found");
  std::string state = r_.queryValue("state").value_or("");
  // Lowercased because oauthUser() compares it with lower(email) and stores it as the identity's
  // provider_id.
  std::string email = lower(r_.queryValue("login_hint").value_or(""));
  if (email.find('@') == std::string::npos) {
    throw authError(400, "validation_failed", "login_hint must name the account signing in");
  }
  std::string code = randomToken(24);
  // A flow bound for a configured provider is that provider's to answer.
  std::string configured;
  // Joins the configured names with commas, "a" and "b" giving "a,b", for string_to_array in the
  // query below.
  for (const auto& [name, p] : c_.external) configured += (configured.empty() ? "" : ",") + name;
  // Requiring provider_code_hash to be null lets a flow be answered once; a second visit with the
  // same state finds nothing. The digest goes into the row, the code itself into the redirect.
  Json updated =
      one("update auth.flow_state set provider_email = $2, provider_code_hash = $3 where "
          "id::text = $1 and provider_type <> all(string_to_array($5, ',')) and "
          "provider_code_hash is null and auth_code_hash is null and created_at > now() - "
          "make_interval(secs => $4) "
          "returning to_json(id)",
          {state, email, sha256Hex(code), std::to_string(kFlowSeconds), configured});
  if (updated.is_null())
    throw authError(404, "flow_state_not_found", "invalid flow state, no valid flow state found");
  return Response::empty(302).header("Location",
                                     c_.siteUrl + "/auth/v1/callback?code=" + percentEncode(code) +
                                         "&state=" + percentEncode(state));
}

// Both kinds of return arrive here and the row tells them apart. The sandbox has already stored a
// provider_code_hash, while a configured provider's code is unknown until it is traded, so its row
// still has none.
Response Flow::callback() {
  std::string state = r_.queryValue("state").value_or("");
  std::string code = r_.queryValue("code").value_or("");
  Json waiting = one(
      "select json_build_object('provider', provider_type, 'redirect_to', redirect_to) from "
      "auth.flow_state where id::text = $1 and provider_code_hash is null and auth_code_hash is "
      "null and user_id is null and created_at > now() - make_interval(secs => $2)",
      {state, std::to_string(kFlowSeconds)});
  if (!waiting.is_null()) {
    // A waiting flow whose provider has no configured address falls through to the update below.
    // Its provider_code_hash is null and equals no digest, so it ends as bad_oauth_state.
    auto external = c_.external.find(waiting["provider"].get<std::string>());
    if (external != c_.external.end()) {
      return externalCallback(state, code, external->second,
                              allowedRedirect(waiting["redirect_to"]));
    }
  }
  // Clearing the hash in the statement that checks it makes the sandbox's code work once. The row
  // stays, since finishProviderSignIn() still needs it.
  Json f =
      one("update auth.flow_state set provider_code_hash = null where id::text = $1 and "
          "provider_code_hash = $2 and "
          "created_at > now() - make_interval(secs => $3) returning json_build_object('id', id, "
          "'provider', "
          "provider_type, 'email', provider_email, 'redirect_to', redirect_to, 'method', "
          "authentication_method)",
          {state, sha256Hex(code), std::to_string(kFlowSeconds)});
  if (f.is_null()) {
    // No row means no stored redirect address, so the browser goes to the site itself.
    return errorRedirect(c_.siteUrl, "invalid_request", "bad_oauth_state",
                         "OAuth state is invalid or has expired");
  }
  return finishProviderSignIn(f);
}

// The browser is back from a configured provider: its code is traded for the account's address
// over the back channel. A refusal ends the flow and goes back to the app with the reason.
Response Flow::externalCallback(const std::string& state, const std::string& code,
                                const ExternalProvider& provider, const std::string& redirectTo) {
  // Deletes the flow before redirecting, so the same state cannot be brought back after a failure.
  auto fail = [&](const std::string& error, const std::string& errorCode,
                  const std::string& description) {
    run("delete from auth.flow_state where id::text = $1", {state});
    return errorRedirect(redirectTo, error, errorCode, description);
  };
  // Checked before the code is used, because a provider that refuses sends an error in place of a
  // code. The error word comes from the query and is encoded; the fixed words passed further down
  // need no encoding.
  if (auto error = r_.queryValue("error")) {
    return fail(percentEncode(*error), "provider_error",
                r_.queryValue("error_description").value_or(*error));
  }
  std::string email;
  try {
    email = lower(providerEmail(provider, code, c_.siteUrl + "/auth/v1/callback"));
  } catch (const ProviderError& e) {
    // The details go to the debug log, and the browser gets a general message. Exceptions other
    // than ProviderError pass through.
    base::debugConsole(std::string("Flow.externalCallback: ") + e.what());
    return fail("server_error", "unexpected_failure",
                "Error getting user email from external provider");
  }
  // Repeats the conditions of callback(), whose select took no lock, because the provider was
  // asked in between. A flow that was finished or deleted meanwhile matches nothing.
  Json f = one(
      "update auth.flow_state set provider_email = $2 where id::text = $1 and provider_code_hash "
      "is null and auth_code_hash is null and user_id is null returning json_build_object('id', "
      "id, 'provider', provider_type, 'email', provider_email, 'redirect_to', redirect_to, "
      "'method', authentication_method)",
      {state, email});
  if (f.is_null()) {
    return errorRedirect(c_.siteUrl, "invalid_request", "bad_oauth_state",
                         "OAuth state is invalid or has expired");
  }
  return finishProviderSignIn(f);
}

// The provider has named the account: sign it in, by a code for the PKCE exchange or by tokens
// in the address.
Response Flow::finishProviderSignIn(const Json& f) {
  std::string provider = f["provider"], email = f["email"];
  // The address is checked again on leaving, not trusted for having been stored.
  std::string redirectTo = allowedRedirect(f["redirect_to"]);
  std::string userId = oauthUser(provider, email);
  // 'implicit' is the mark authorize() leaves on a flow without PKCE. No exchange will follow, so
  // the row has done its work and is deleted.
  if (f["method"] == "implicit") {
    run("delete from auth.flow_state where id = $1::uuid", {f["id"].get<std::string>()});
    return tokenRedirect(redirectTo, newSession(userId, "oauth"), "");
  }
  std::string authCode = randomToken(24);
  // Hands the row over to pkceGrant(), which finds it by auth_code_hash. Setting user_id also
  // keeps callback() from taking the flow as still waiting, and auth_code_issued_at starts the 300
  // seconds.
  run("update auth.flow_state set user_id = $2::uuid, auth_code_hash = $3, auth_code_issued_at = "
      "now() where id = "
      "$1::uuid",
      {f["id"].get<std::string>(), userId, sha256Hex(authCode)});
  return Response::empty(302).header(
      "Location", withParams(redirectTo, "code=" + percentEncode(authCode), '?'));
}

// The account an outside sign-in lands in: the one linked to the identity, else the one with
// that e-mail (linked now), else a new confirmed account.
std::string Flow::oauthUser(const std::string& provider, const std::string& email) {
  // The e-mail address doubles as provider_id, so an identity is one pair of provider and address.
  Json linked =
      one("select to_json(user_id) from auth.identities where provider = $1 and provider_id = $2",
          {provider, email});
  if (!linked.is_null()) {
    run("update auth.identities set last_sign_in_at = now() where provider = $1 and provider_id "
        "= $2",
        {provider, email});
    return linked;
  }
  Json existing = one("select to_json(id) from auth.users where lower(email) = $1", {email});
  // No password is given, so passwordGrant() will treat the account as unknown until it has one.
  if (existing.is_null()) return createUser(email, std::nullopt, Json::object(), provider, true);
  std::string userId = existing;
  Json identity = {{"sub", email}, {"email", email}, {"email_verified", true}};
  run("insert into auth.identities (user_id, provider, provider_id, identity_data, "
      "last_sign_in_at) values "
      "($1::uuid, $2, $3, $4::jsonb, now())",
      {userId, provider, email, identity.dump()});
  // Has to run after the insert above, as the list is rebuilt from auth.identities: an account
  // with "email" that now gains "google" ends with both. coalesce keeps the date of an earlier
  // confirmation.
  run("update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()), "
      "raw_app_meta_data = "
      "jsonb_set(raw_app_meta_data, '{providers}', (select to_jsonb(array_agg(distinct "
      "provider)) from "
      "auth.identities where user_id = $1::uuid)) where id = $1::uuid",
      {userId});
  return userId;
}

}  // namespace backend::auth::internal
