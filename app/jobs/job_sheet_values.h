// The fixed lists, checks and texts of the create/edit job sheet, apart from the screen so that
// they can be read and tested on their own.
#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/time.h"
#include "platform/sqlite/database.h"

namespace app {

// Stored as shown, in the order the sheet offers them.
const std::vector<std::string>& jobSheetJobTypes();
const std::vector<std::string>& jobSheetStatuses();
std::string jobStatusLabel(const std::string& status);

// The Job ID field's check on the trimmed text; none when valid.
std::optional<std::string> validateJobId(const std::string& text);
inline constexpr const char* kPleaseSelectClient = "Please select a client";

// A stored `scheduled_date`: above 10^13 microseconds, else milliseconds; none when it is no
// integer.
std::optional<base::DateTime> scheduledDateFromStored(const sqlite::Value& value);
// The Estimated hours text as a number; none when it is not one.
std::optional<double> parseEstimatedHours(const std::string& text);
// A stored `homeowner_verification`: a number is on only when 1; anything else keeps `current`.
bool homeownerVerificationFromStored(const sqlite::Value& value, bool current);
// "Tue, Mar 3, 2026  ·  9:05 AM"
std::string scheduledDateText(const base::DateTime& when);

std::string jobIdInUseText(const std::string& jobId);
std::string duplicateJobIdText(const std::string& jobId);
// A failure the user can act on; its text is shown as it is.
class JobSheetUserError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The banner text for a failed save.
std::string saveFailureMessage(const std::exception_ptr& error, const std::string& jobId);
std::string errorText(const std::exception_ptr& error);

inline constexpr const char* kSavedOnDevice =
    "Job saved on this device; syncing to cloud in the background.";
inline constexpr const char* kNoOrganization =
    "Your account is not linked to an organization yet. Sign out and back in (needs network), "
    "then try again.";
// The stored job could not be read: saving would put the sheet's defaults over it.
inline constexpr const char* kJobNotLoaded =
    "This job could not be loaded, so it cannot be saved from here. Close the sheet and open the "
    "job again.";

}  // namespace app
