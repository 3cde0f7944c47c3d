// The test upload of the OneDrive and Immich connect screens: the typed job, one image from the
// file selector, and the check that the job is one of the current organization's before anything
// leaves the device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/models/job_photo.h"
#include "base/future.h"

namespace app {

struct TestUploadJob {
  std::int64_t id = 0;
  std::string name;
};

// The job id (a whole number, nothing else) and the trimmed name; none when either is unusable.
std::optional<TestUploadJob> parseTestUploadJob(const std::string& idText,
                                                const std::string& nameText);

struct TestUploadFile {
  std::string name;  // the file's own name
  std::string bytes;
};
// One image chosen with the file selector; none when cancelled or when the file is empty or
// cannot be read.
base::Future<std::optional<TestUploadFile>> chooseTestUploadFile();

inline constexpr char kNoJobInOrganization[] = "No job with that ID in this organization.";

// The current organization when the job is one of its jobs; none otherwise (also without an
// organization, or when the backend cannot say). Never fails.
base::Future<std::optional<std::string>> organizationOfJob(std::int64_t jobId);

// One line of feedback on a connect screen.
struct ScreenMessage {
  std::string text;
  bool error = false;
};

// Checks the job, then uploads the file to that store into the test folder or album; the message
// the screen shows: uploadedText, the store's last error ("Upload failed." without one), or
// "Upload error: " and the error raised.
base::Future<ScreenMessage> uploadTestPhoto(TestUploadJob job, TestUploadFile file,
                                            PhotoStorageProviderType provider,
                                            std::optional<std::string> mimeType,
                                            std::string uploadedText);

}  // namespace app
