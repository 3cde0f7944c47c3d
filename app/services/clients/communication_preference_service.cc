#include "app/services/clients/communication_preference_service.h"

#include <stdexcept>

namespace app {

CommunicationPreferenceService& CommunicationPreferenceService::instance() {
  static CommunicationPreferenceService* service = new CommunicationPreferenceService();
  return *service;
}

base::Future<std::string> CommunicationPreferenceService::preferredMethodForClient(std::int64_t) {
  throw std::runtime_error("not built yet");
  co_return "";
}

base::Future<bool> CommunicationPreferenceService::hasOptedOutOfSms(std::int64_t) {
  throw std::runtime_error("not built yet");
  co_return false;
}

bool CommunicationPreferenceService::shouldSendEmail(const std::string& method) {
  return method == "any" || method == "email";
}
bool CommunicationPreferenceService::shouldSendSms(const std::string& method) {
  return method == "any" || method == "sms";
}
bool CommunicationPreferenceService::shouldSkipAutomated(const std::string& method) {
  return method == "phone";
}

base::Future<void> CommunicationPreferenceService::updateClientPreference(std::int64_t,
                                                                          std::string) {
  throw std::runtime_error("not built yet");
  co_return;
}

}  // namespace app
