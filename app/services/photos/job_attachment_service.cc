#include "app/services/photos/job_attachment_service.h"

#include <optional>

#include "platform/prefs/preferences.h"

namespace app {

JobAttachmentService& JobAttachmentService::instance() {
  static JobAttachmentService* service = new JobAttachmentService();
  return *service;
}

PhotoStorageProvider JobAttachmentService::providerFromName(const std::string& name) {
  if (name == "googlePhotos") return PhotoStorageProvider::googlePhotos;
  if (name == "oneDrive") return PhotoStorageProvider::oneDrive;
  if (name == "immich") return PhotoStorageProvider::immich;
  if (name == "applePhotos") return PhotoStorageProvider::applePhotos;
  return PhotoStorageProvider::googleDrive;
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
  provider_ = providerFromName(saved.value_or(""));
}

}  // namespace app
