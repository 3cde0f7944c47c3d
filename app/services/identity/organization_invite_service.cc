/*
 * Checks the caller's rights in the app, passes the work to the backend and turns its answers into
 * sentences to show. Sending and accepting go through backend functions and report failures as
 * results, while withdrawing and listing use the organization_invites table directly and let
 * errors through. An acceptance ends by reloading the context in AuthService, which is where the
 * other methods find the organization.
 */
#include "app/services/identity/organization_invite_service.h"

#include <algorithm>
#include <cctype>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/text_format.h"
#include "base/debug_log.h"
#include "base/time.h"
#include "platform/supabase/errors.h"

namespace app {

namespace {

// The "error" sentence of a function's answer, whether it came with a success or a failure
// status; none when the answer holds none.
std::optional<std::string> errorSentence(const base::Json& answer) {
  // {"error": "Expired"} gives "Expired"; a bare text, a list or {"error": 5} gives none, and a
  // caller handling a failure then uses its own general sentence.
  if (!answer.is_object()) return std::nullopt;
  const auto it = answer.find("error");
  if (it == answer.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The lambda takes unsigned char because tolower is undefined for negative values, which bytes
// outside ASCII can be as plain char.
std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

OrganizationInviteService& OrganizationInviteService::instance() {
  static OrganizationInviteService* service = new OrganizationInviteService();
  return *service;
}

base::Future<InviteSendResult> OrganizationInviteService::sendInvite(std::string email,
                                                                     std::string role) {
  auto& auth = AuthService::instance();
  // Rights come before the organization, so a caller who lacks both is told about the rights.
  if (!auth.canManageOrganization()) co_return InviteSendResult{.error = kNotAllowedToInvite};
  const auto& context = auth.organizationContext();
  if (!context || context->organizationId.empty())
    co_return InviteSendResult{.error = kNoOrganization};
  const base::Json body = {{"organization_id", context->organizationId},
                           {"email", lowerCase(trimmedText(email))},
                           {"role", role}};
  base::Json answer;
  try {
    answer = (co_await SupaLoom::client()->functions().invoke("organization-invite", body)).data;
  } catch (const supabase::FunctionException& e) {
    // A refusal names its reason; anything else means the function is not there or broke.
    if (auto sentence = errorSentence(e.details())) co_return InviteSendResult{.error = *sentence};
    base::debugConsole(std::string("OrganizationInviteService.sendInvite: ") + e.what());
    co_return InviteSendResult{.error = kSendFailed};
  } catch (const std::exception& e) {
    base::debugConsole(std::string("OrganizationInviteService.sendInvite: ") + e.what());
    co_return InviteSendResult{.error = kSendFailed};
  }
  // An empty answer counts as sent, only without a link to show. Other answers that are not an
  // object count as failure.
  if (answer.is_null() || (answer.is_string() && answer.get<std::string>().empty()))
    co_return InviteSendResult{};
  if (!answer.is_object()) co_return InviteSendResult{.error = kSendFailed};
  // errorSentence would not do here: it treats {"error": 5} like no error at all, while this must
  // end as kSendFailed. An "error" of null means success.
  const auto error = answer.find("error");
  if (error != answer.end() && !error->is_null()) {
    if (!error->is_string()) co_return InviteSendResult{.error = kSendFailed};
    co_return InviteSendResult{.error = error->get<std::string>()};
  }
  const auto url = answer.find("invite_url");
  // A missing link is still a success; the caller gets neither error nor inviteUrl.
  if (url == answer.end() || url->is_null()) co_return InviteSendResult{};
  if (!url->is_string()) co_return InviteSendResult{.error = kSendFailed};
  co_return InviteSendResult{.inviteUrl = url->get<std::string>()};
}

base::Future<std::optional<std::string>> OrganizationInviteService::revokeInvite(
    std::string inviteId) {
  if (!AuthService::instance().canManageOrganization())
    co_return std::optional<std::string>(kNotAllowedToRevoke);
  auto query = SupaLoom::client()->from("organization_invites");
  // The row stays and only changes its status, so it drops out of listPendingInvites while its
  // link can still be answered as withdrawn.
  query.update({{"status", "revoked"}, {"updated_at", base::DateTime::nowUtc().toIso8601String()}})
      .eq("id", inviteId);
  co_await query.execute();
  co_return std::nullopt;
}

base::Future<std::vector<base::Json>> OrganizationInviteService::listPendingInvites() {
  const auto& context = AuthService::instance().organizationContext();
  if (!context || context->organizationId.empty()) co_return std::vector<base::Json>{};
  auto query = SupaLoom::client()->from("organization_invites");
  // Filters by status, not by expiry, so an invitation past its time stays listed while it is
  // "pending". The false asks for descending order.
  query.select("*")
      .eq("organization_id", context->organizationId)
      .eq("status", "pending")
      .order("created_at", false);
  const base::Json rows = co_await query.execute();
  std::vector<base::Json> out;
  // An answer that is not a list gives an empty result instead of an error.
  if (rows.is_array())
    for (const auto& row : rows) out.push_back(row);
  co_return out;
}

base::Future<std::optional<std::string>> OrganizationInviteService::acceptInvite(
    std::string token) {
  // No check of role or organization comes first, because the invited user need not belong to one
  // yet.
  base::Json answer;
  try {
    answer = (co_await SupaLoom::client()->functions().invoke("organization-accept-invite",
                                                              {{"token", token}}))
                 .data;
  } catch (const supabase::FunctionException& e) {
    if (auto sentence = errorSentence(e.details())) co_return sentence;
    base::debugConsole(std::string("OrganizationInviteService.acceptInvite: ") + e.what());
    co_return std::optional<std::string>(kAcceptFailed);
  } catch (const std::exception& e) {
    base::debugConsole(std::string("OrganizationInviteService.acceptInvite: ") + e.what());
    co_return std::optional<std::string>(kAcceptFailed);
  }
  // A refusal may also arrive with a success status, so the answer is searched here as well as in
  // the handler above.
  if (auto sentence = errorSentence(answer)) co_return sentence;
  try {
    // Has to follow the acceptance, as only then is there a new membership to load. A failed
    // reload is answered with kAcceptFailed too.
    co_await AuthService::instance().refreshOrganizationContext();
  } catch (const std::exception& e) {
    base::debugConsole(std::string("OrganizationInviteService.acceptInvite: ") + e.what());
    co_return std::optional<std::string>(kAcceptFailed);
  }
  co_return std::nullopt;
}

}  // namespace app
