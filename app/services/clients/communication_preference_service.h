// How a client wants to be reached by automatic messages, and whether they refuse texts; read
// from and written to the client's backend row.
#pragma once

#include <cstdint>
#include <string>

#include "app/backend/supabase/database/tables/clients.h"
#include "base/future.h"

namespace app {

class CommunicationPreferenceService {
 public:
  static CommunicationPreferenceService& instance();

  // "any", "email", "sms" or "phone" as stored, unchanged; "any" without a row or a value.
  base::Future<std::string> preferredMethodForClient(std::int64_t clientId);
  // The same for a client row already read.
  static std::string preferenceOf(const ClientsRow& client);
  // False without a row or a value.
  base::Future<bool> hasOptedOutOfSms(std::int64_t clientId);

  // Exact comparisons: a value in capitals or any other word answers no to all three.
  static bool shouldSendEmail(const std::string& method);
  static bool shouldSendSms(const std::string& method);
  static bool shouldSkipAutomated(const std::string& method);
  // Neither opted out of texts nor asking to be reached another way.
  static bool acceptsTexts(const ClientsRow& client);

  // The value is not checked: the screens only offer the four.
  base::Future<void> updateClientPreference(std::int64_t clientId, std::string method);

 private:
  CommunicationPreferenceService() = default;
};

}  // namespace app
