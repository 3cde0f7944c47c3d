/*
 * Answers how a client may be reached, from the preferred method and the text opt-out in the
 * client's backend row. The calls that take an id read the row anew through clientRow and keep
 * nothing between calls; those that take a row or a method word only compare values, so a caller
 * already holding a row needs no second read. Missing data counts as willing to be reached.
 */
#include "app/services/clients/communication_preference_service.h"

#include <optional>

#include "app/backend/supabase/database/tables/clients.h"
#include "base/time.h"

namespace app {
namespace {

// The client's row, or none; a failed read reaches the caller (the single-row query would hide
// it and answer as if there were no row).
base::Future<std::optional<ClientsRow>> clientRow(std::int64_t clientId) {
  auto rows = co_await ClientsTable().queryRows(
      [clientId](supabase::PostgrestQuery q) { return q.eq("id", clientId); }, 1);
  if (rows.empty()) co_return std::nullopt;
  co_return std::move(rows.front());
}

}  // namespace

CommunicationPreferenceService& CommunicationPreferenceService::instance() {
  // Allocated once and never deleted, so no destructor runs at exit.
  static CommunicationPreferenceService* service = new CommunicationPreferenceService();
  return *service;
}

base::Future<std::string> CommunicationPreferenceService::preferredMethodForClient(
    std::int64_t clientId) {
  const auto row = co_await clientRow(clientId);
  if (!row) co_return "any";
  co_return preferenceOf(*row);
}

std::string CommunicationPreferenceService::preferenceOf(const ClientsRow& client) {
  // Only a missing value becomes "any"; a stored empty string comes back as it is and then fails
  // both shouldSendEmail and shouldSendSms.
  return client.getField<std::string>("preferred_contact_method").value_or("any");
}

base::Future<bool> CommunicationPreferenceService::hasOptedOutOfSms(std::int64_t clientId) {
  const auto row = co_await clientRow(clientId);
  co_return row && row->smsOptOut();
}

bool CommunicationPreferenceService::shouldSendEmail(const std::string& method) {
  return method == "any" || method == "email";
}
bool CommunicationPreferenceService::shouldSendSms(const std::string& method) {
  return method == "any" || method == "sms";
}
bool CommunicationPreferenceService::acceptsTexts(const ClientsRow& client) {
  // The opt-out wins over the method: "any" with the opt-out set gives false, and so does "email"
  // without it.
  return !client.smsOptOut() && shouldSendSms(preferenceOf(client));
}
bool CommunicationPreferenceService::shouldSkipAutomated(const std::string& method) {
  return method == "phone";
}

base::Future<void> CommunicationPreferenceService::updateClientPreference(std::int64_t clientId,
                                                                          std::string method) {
  co_await ClientsTable().update(
      {{"preferred_contact_method", std::move(method)},
       // The column holds a moment: local time without a zone would be read as UTC.
       {"updated_at", base::DateTime::now().toUtc().toIso8601String()}},
      [clientId](supabase::PostgrestQuery q) { return q.eq("id", clientId); });
}

}  // namespace app
