/*
 * Stateless helpers for the job sheet: they check typed text, read stored values leniently and
 * word failures for the user. Input that cannot be used comes back as none, an error text or the
 * caller's current value instead of an exception. A failed save runs through saveFailureMessage,
 * which falls back on errorText and duplicateJobIdText.
 */
#include "app/jobs/job_sheet_values.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <regex>

#include "app/utils/text_format.h"
#include "app/wexloom/wexloom_util.h"

namespace app {

const std::vector<std::string>& jobSheetJobTypes() {
  static const std::vector<std::string> types{"General",      "Maintenance", "Repair",
                                              "Installation", "Inspection",  "Emergency",
                                              "Estimate",     "Other"};
  return types;
}

const std::vector<std::string>& jobSheetStatuses() {
  static const std::vector<std::string> statuses{"estimate", "quote",       "pending",
                                                 "accepted", "in_progress", "complete"};
  return statuses;
}

std::string jobStatusLabel(const std::string& status) {
  if (status == "in_progress") return "In progress";
  if (status.empty()) return status;
  std::string out = status;
  // The cast matters because toupper is undefined for a negative char. Just the first byte
  // changes, so "on_hold" becomes "On_hold".
  out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

std::optional<std::string> validateJobId(const std::string& text) {
  static const std::regex allowed("^[A-Za-z0-9_-]+$");
  const std::string id = trimmedText(text);
  if (id.empty()) return "Required";
  // Measured after trimming and before the character check, so 41 characters give "Too long"
  // whatever they are, while 40 go on to the pattern.
  if (id.size() > 40) return "Too long";
  if (!std::regex_match(id, allowed)) return "Letters, numbers, _ or - only";
  return std::nullopt;
}

std::optional<base::DateTime> scheduledDateFromStored(const sqlite::Value& value) {
  if (!value.isInteger()) return std::nullopt;
  const std::int64_t v = value.asInteger();
  return v > 10'000'000'000'000LL ? base::DateTime::fromMicrosecondsSinceEpoch(v)
                                  : base::DateTime::fromMillisecondsSinceEpoch(v);
}

std::optional<double> parseEstimatedHours(const std::string& text) {
  const std::string t = trimmedText(text);
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // strtod stops at the first character it cannot read: for "2.5h" `end` points at the "h", short
  // of the end, and the text is refused. The finite check turns away "inf", "nan" and overflowing
  // input such as "1e999".
  if (end != t.c_str() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

bool homeownerVerificationFromStored(const sqlite::Value& value, bool current) {
  if (value.isInteger()) return value.asInteger() == 1;
  if (value.isReal()) return value.asReal() == 1.0;
  // Null and text land here, so a missing value does not switch the setting.
  return current;
}

std::string scheduledDateText(const base::DateTime& when) {
  return dateTimeFormat("EEE, MMM d, yyyy", when) + "  \u00b7  " + dateTimeFormat("h:mm a", when);
}

std::string jobIdInUseText(const std::string& jobId) {
  return "Job ID \"" + jobId + "\" is already in use. Choose another or tap refresh.";
}

std::string duplicateJobIdText(const std::string& jobId) {
  return "Job ID \"" + jobId + "\" is already in use. Choose another ID.";
}

std::string errorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

std::string saveFailureMessage(const std::exception_ptr& error, const std::string& jobId) {
  try {
    // Rethrown to sort the failure by type; whatever is not a JobSheetUserError drops through to
    // the text checks below.
    std::rethrow_exception(error);
  } catch (const JobSheetUserError& e) {
    return e.what();
  } catch (...) {
  }
  const std::string text = errorText(error);
  std::string lower = text;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The constraint's name must match exactly, while "duplicate" is found in any case through the
  // lowered copy.
  if (text.find("uq_jobs_org_job_id") != std::string::npos ||
      lower.find("duplicate") != std::string::npos)
    return duplicateJobIdText(jobId);
  return "Failed to save job: " + text;
}

}  // namespace app
