/*
 * Derives a job's display texts and its client button's action from plain values, falling back
 * step by step when one is blank. Optional strings pass isBlankDisplayValue before they are
 * dereferenced, so that test has to stay first.
 */
#include "app/utils/job_display.h"

#include <cmath>

#include "app/utils/local_datetime.h"
#include "app/utils/real_text.h"
#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"

namespace app {

std::string jobListTitle(const std::optional<std::string>& displayName, std::int64_t scheduledDate,
                         const std::optional<std::string>& title) {
  if (!isBlankDisplayValue(title)) return trimText(*title);
  // The empty fallback marks a missing name, letting the date take over where the default label
  // would have ended the search.
  std::string client = jobClientLabel(displayName, "");
  if (!client.empty()) return client;
  const base::DateTime when = dateTimeFromSqliteEpoch(scheduledDate);
  return std::to_string(when.month()) + "/" + std::to_string(when.day()) + "/" +
         std::to_string(when.year());
}

std::string jobClientLabel(const std::optional<std::string>& displayName,
                           const std::string& fallback) {
  return isBlankDisplayValue(displayName) ? fallback : trimText(*displayName);
}

std::string jobEstimatedHoursLabel(std::optional<double> hours) {
  if (!hours || !std::isfinite(*hours)) return "";
  if (*hours == 0) return "0hrs";  // also -0
  std::string text = realToText(*hours);
  // "2.0" is shown as "2hrs", while "2.5" keeps its fraction.
  if (text.ends_with(".0")) text.resize(text.size() - 2);
  return text + "hrs";
}

JobContactAction jobContactAction(const std::optional<std::string>& clientId, bool hasPhone,
                                  bool hasEmail) {
  // Comes first, so a job without a client asks for one even if a phone or e-mail is present.
  if (isBlankDisplayValue(clientId)) return JobContactAction::pickClient;
  return hasPhone || hasEmail ? JobContactAction::reachClient : JobContactAction::openClient;
}

}  // namespace app
