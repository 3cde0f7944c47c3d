// The upload the store tests file: a job of client "O'Brien & Sons", JOB-014 "Roof repair" started
// on 5 March 2024, in a given organization.
#pragma once

#include <cstdint>
#include <string>

#include "app/services/photos/photo_storage_provider.h"

namespace app::testing {

inline PhotoUpload jobPhotoUpload(const std::string& organizationId, std::int64_t jobId,
                                  std::string bytes, std::string fileName) {
  PhotoUpload u;
  u.clientName = " O'Brien & Sons ";
  u.fileBytes = std::move(bytes);
  u.fileName = std::move(fileName);
  u.jobCode = "JOB-014";
  u.jobTitle = "Roof repair";
  u.jobStartDate = base::DateTime::parse("2024-03-05T09:00:00");
  u.organizationId = organizationId;
  u.jobId = jobId;
  return u;
}

}  // namespace app::testing
