/*
 * Issues the token that stands for one machine and turns such a token back into what the
 * customer's page shows. Issuing needs a signed-in user with an organization and works directly on
 * the machine_portal_tokens table, reusing the newest row or inserting another. Resolving checks
 * no sign-in and goes through one database function, whose answer is completed with defaults
 * before the record types parse it. The two sides treat failure differently: issuing lets errors
 * through to staff, resolving logs them and answers none.
 */
#include "app/services/machines/machine_portal_service.h"

#include <exception>

#include "app/backend/supabase/supa_loom.h"
#include "app/config/app_config.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/link_token.h"
#include "base/debug_log.h"
#include "base/secure_random.h"

namespace app {
namespace {

// Treats an explicit null like an absent key, since a database row can carry either; a value that
// is present stays, even an empty string.
void fillMissing(base::Json& object, const char* key, base::Json value) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) object[key] = std::move(value);
}

}  // namespace

// The instance is never deleted, so code that still runs during program exit cannot meet a
// destroyed service.
MachinePortalService& MachinePortalService::instance() {
  static MachinePortalService* service = new MachinePortalService();
  return *service;
}

std::string MachinePortalService::_generateToken(const RandomBytes& randomBytes) {
  return newLinkToken(randomBytes, false);
}

base::Future<std::string> MachinePortalService::createOrRefreshLink(std::string machineId) {
  const auto& auth = AuthService::instance();
  if (!auth.currentUser()) throw MachinePortalStateError(kNotSignedIn);
  const auto organizationId = auth.currentOrganizationId();
  if (!organizationId) throw MachinePortalStateError(kNoOrganization);
  // Organization and user are copied before the first co_await, so a change of sign-in while the
  // query runs cannot make the insert use other values than the lookup did.
  const std::string org = *organizationId;
  const std::string userId = auth.currentUser()->id;

  // Reads one row whether or not it has expired; the expiry is judged below. No direction is
  // passed to order, so getting the newest row depends on its default being descending.
  const auto newest = co_await SupaLoom::client()
                          ->from("machine_portal_tokens")
                          .select("*")
                          .eq("machine_id", machineId)
                          .eq("organization_id", org)
                          .order("created_at")
                          .limit(1)
                          .maybeSingle();
  if (newest) {
    const auto expires = newest->find("expires_at");
    const auto expiresAt = expires != newest->end() && expires->is_string()
                               ? base::DateTime::tryParse(expires->get<std::string>())
                               : std::nullopt;
    // No expiry means the token lives forever. The comparison is strict: a token that expires at
    // this very moment is already replaced, one with a minute left is returned as it is.
    if (!expiresAt || expiresAt->isAfter(base::DateTime::now())) {
      const auto token = newest->find("access_token");
      // A live row without a text token raises an error instead of being quietly passed over for a
      // new token.
      if (token == newest->end() || !token->is_string())
        throw base::JsonTypeError("machine_portal_tokens.access_token must be text");
      co_return token->get<std::string>();
    }
  }

  const std::string token = _generateToken(base::secureRandomBytes);
  const auto expiresAt =
      base::DateTime::now().add(std::chrono::seconds(kLinkLifetimeSeconds)).toUtc();
  // Adds a row and leaves an expired one in place. The token is returned only after the insert has
  // succeeded, so the caller does not get a link that was never stored.
  co_await SupaLoom::client()
      ->from("machine_portal_tokens")
      .insert({{"organization_id", org},
               {"machine_id", machineId},
               {"access_token", token},
               {"expires_at", expiresAt.toIso8601String()},
               {"created_by", userId}})
      .execute();
  co_return token;
}

std::string MachinePortalService::portalPathForToken(std::string_view token) const {
  return "/machine/" + std::string(token);
}

// The path brings its own leading slash, so the origin is joined without a separator.
std::string MachinePortalService::portalUrlForToken(std::string_view token) const {
  return AppConfig::shareableAppOrigin() + portalPathForToken(token);
}

base::Future<std::optional<MachinePortalSession>> MachinePortalService::resolveToken(
    std::string token) {
  // The try spans the request and the parsing, so a network error and a row that fromMap rejects
  // both end as none.
  try {
    const base::Json answer = co_await SupaLoom::client()->rpc("get_machine_portal_status",
                                                               {{"p_access_token", token}});
    if (!answer.is_object()) co_return std::nullopt;
    const auto ok = answer.find("ok");
    // Only a boolean true counts as accepted; a missing or different value is a refusal.
    if (ok == answer.end() || *ok != true) co_return std::nullopt;
    const auto machine = answer.find("machine");
    if (machine == answer.end() || !machine->is_object() || machine->empty())
      co_return std::nullopt;

    // One timestamp serves both fillers, so a machine lacking both dates gets equal ones.
    const std::string now = base::DateTime::nowUtc().toIso8601String();
    base::Json machineRow = *machine;
    fillMissing(machineRow, "organization_id", "");
    fillMissing(machineRow, "status", "in_build");
    fillMissing(machineRow, "created_at", now);
    fillMissing(machineRow, "updated_at", now);

    MachinePortalSession session{.machine = MachineRecord::fromMap(machineRow)};
    const auto name = answer.find("organization_name");
    if (name != answer.end() && name->is_string()) session.organizationName = name->get<std::string>();
    const auto updates = answer.find("updates");
    if (updates != answer.end() && updates->is_array()) {
      for (const auto& update : *updates) {
        // A malformed entry is skipped alone and does not cost the visitor the whole page.
        if (!update.is_object()) continue;
        base::Json row = update;
        fillMissing(row, "organization_id", "");
        // This fills a gap and filters nothing: which updates the customer may see, and in what
        // order, is decided by the database function.
        fillMissing(row, "visible_to_customer", true);
        session.updates.push_back(MachineProcessUpdate::fromMap(row));
      }
    }
    co_return session;
  } catch (...) {
    base::debugConsole("MachinePortalService.resolveToken: " +
                       base::describeError(std::current_exception()));
  }
  co_return std::nullopt;
}

}  // namespace app
