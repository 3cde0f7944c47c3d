/*
 * Carries a test photo upload from typed text to the one-line result a screen shows. The parsed
 * job and the chosen file are both passed to uploadTestPhoto, which looks the job up under the
 * current organization before it hands the bytes to the attachment service. Unusable input and
 * failed lookups travel as empty optionals, while the upload step turns its outcome, exceptions
 * included, into a ScreenMessage.
 */
#include "app/auth/photos/photo_test_upload.h"

#include <fstream>
#include <iterator>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/identity/auth_service.h"
#include "app/services/jobs/job_id_resolver.h"
#include "app/services/photos/job_attachment_service.h"
#include "app/services/photos/photo_provider_instances.h"
#include "app/utils/text_format.h"
#include "base/json.h"
#include "engine/channels/method_channel.h"

namespace app {

std::optional<TestUploadJob> parseTestUploadJob(const std::string& idText,
                                                const std::string& nameText) {
  const std::string id = trimmedText(idText);
  const std::string name = trimmedText(nameText);
  if (id.empty() || name.empty()) return std::nullopt;
  std::size_t used = 0;
  std::int64_t value = 0;
  try {
    // stoll throws when the text does not start with a number or the number does not fit; both
    // cases end as no job.
    value = std::stoll(id, &used);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // stoll stops at the first character it cannot use, so "12ab" yields 12 with used at 2 of 4 and
  // is refused. A negative id such as "-5" passes here and is turned down later by
  // organizationOfJob.
  if (used != id.size()) return std::nullopt;
  return TestUploadJob{value, name};
}

base::Future<std::optional<TestUploadFile>> chooseTestUploadFile() {
  base::Json args = {
      {"acceptedTypes",
       base::Json::array({{{"label", "Images"}, {"mimeTypes", base::Json::array({"image/*"})}}})},
  };
  base::Json paths =
      co_await ui::MethodChannel("baltrune/file_selector").invokeMethod("openFile", args);
  // Only the first path is used; any reply without a string in first place counts as nothing
  // chosen.
  if (!paths.is_array() || paths.empty() || !paths.front().is_string()) co_return std::nullopt;
  const std::string path = paths.front().get<std::string>();
  std::ifstream in(path, std::ios::binary);
  if (!in) co_return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) co_return std::nullopt;
  // Keeps what follows the last slash: "/tmp/cat.jpg" has it at index 4, so substr(5) gives
  // "cat.jpg".
  const auto slash = path.rfind('/');
  co_return TestUploadFile{slash == std::string::npos ? path : path.substr(slash + 1),
                           std::move(bytes)};
}

base::Future<std::optional<std::string>> organizationOfJob(std::int64_t jobId) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org || jobId <= 0) co_return std::nullopt;
  try {
    // Filtering on both the id and the organization means a job of another organization gives no
    // row, the same as a job that does not exist.
    const base::Json rows = co_await SupaLoom::client()
                                ->from("jobs")
                                .select("id")
                                .eq("id", jobId)
                                .eq("organization_id", *org)
                                .limit(1)
                                .execute();
    if (rows.is_array() && !rows.empty()) co_return org;
  } catch (const std::exception& e) {
    // A failed query is logged and then falls through to the empty result, so callers cannot tell
    // it from a missing job.
    AppLogger::error("TestUpload", "organizationOfJob", e.what());
  }
  co_return std::nullopt;
}

base::Future<ScreenMessage> uploadTestPhoto(TestUploadJob job, TestUploadFile file,
                                            PhotoStorageProviderType provider,
                                            std::optional<std::string> mimeType,
                                            std::string uploadedText) {
  try {
    // Refused before anything is uploaded: a typed id must not file a photo into another
    // organization's job.
    const auto org = co_await organizationOfJob(job.id);
    if (!org) co_return ScreenMessage{kNoJobInOrganization, true};
    // The organization that passed the check is the one sent along, so the lookup and the upload
    // cannot disagree if the current organization changes in between.
    auto url = co_await JobAttachmentService::instance().uploadJobPhoto(
        {.clientName = "Test Client",
         .fileBytes = std::move(file.bytes),
         .fileName = file.name,
         .jobCode = "TEST",
         .jobId = job.id,
         .jobTitle = job.name,
         .jobStartDate = base::DateTime::now(),
         .mimeType = std::move(mimeType),
         .organizationId = org,
         .provider = provider,
         .userId = JobIdResolver::instance().currentUserId()});
    if (url) co_return ScreenMessage{std::move(uploadedText), false};
    co_return ScreenMessage{
        photoStorageProviderFor(provider).lastError().value_or("Upload failed."), true};
  } catch (const std::exception& e) {
    co_return ScreenMessage{std::string("Upload error: ") + e.what(), true};
  }
}

}  // namespace app
