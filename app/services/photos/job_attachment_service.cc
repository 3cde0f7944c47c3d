#include "app/services/photos/job_attachment_service.h"

#include <optional>

#include "platform/prefs/preferences.h"

namespace app {

JobAttachmentService& JobAttachmentService::instance() {
  static JobAttachmentService* service = new JobAttachmentService();
  return *service;
}

base::Future<void> JobAttachmentService::loadPreferredProvider() {
  // Organizations have no photo-store setting of their own yet; the device's choice decides.
  auto prefs = co_await prefs::Preferences::getInstance();
  std::optional<std::string> saved;
  try {
    saved = prefs->getString(kPreferredProviderKey);
  } catch (const prefs::PreferenceTypeError&) {
    saved.reset();
  }
  provider_ = photoStorageProviderTypeFromString(saved);
}

}  // namespace app
