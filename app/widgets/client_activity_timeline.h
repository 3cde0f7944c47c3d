// What the client page's activity card lists: one item per text message, call, review request,
// quote, job, booking request or service agreement of a client, made from the backend rows, and
// the texts of its rows. Pure functions; the card (client_activity_timeline_card.h) reads the rows.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/time.h"
#include "engine/widgets/text.h"

namespace app {

class AppLocalizations;

enum class ActivityKind { smsIn, smsOut, call, review, quote, job, booking, agreement };

struct ActivityItem {
  std::optional<base::DateTime> at;  // none when the source value is missing or not a date
  ActivityKind kind = ActivityKind::smsOut;
  std::string status;             // a call's direction; empty for messages and review requests
  std::optional<double> minutes;  // a call's duration, only when above 0
  std::string body;               // the details joined with " · "
};

// The tables the items come from, read in this order.
enum class ActivitySource { sms, call, review, quote, job, booking, agreement };

struct ActivitySourceTable {
  ActivitySource source;
  const char* table;
  const char* columns;
  const char* orderBy;  // newest first
  int limit;
};
const std::array<ActivitySourceTable, 7>& activitySources();

// How many items the card keeps.
inline constexpr std::size_t kActivityItemCap = 60;

// The item of one row of a source. Throws base::JsonTypeError on a row that is no object or on
// a number column (an amount, a duration) holding something else.
ActivityItem activityItemFromRow(ActivitySource source, const base::Json& row);

// A column's value as a point in time: its text (numbers and other values as JSON) read as an
// ISO-8601 date or date-time, a date alone at local midnight; none when missing or not a date.
std::optional<base::DateTime> activityTime(const base::Json& value);

// Newest first, items without a time counted at the start of 1970; the first kActivityItemCap.
std::vector<ActivityItem> newestActivity(std::vector<ActivityItem> items);

// The row's texts in the table's language.
std::string activityTitle(const AppLocalizations& l10n, const ActivityItem& item);
std::string activitySubtitle(const AppLocalizations& l10n, const ActivityItem& item);
// Each " · " piece of a body through the frequency labels ("biweekly" as "Every two weeks").
std::string localizeActivityBody(const AppLocalizations& l10n, const std::string& body);
// "No activity yet", "1 recent event", "12 recent events".
std::string activityCountLine(const AppLocalizations& l10n, std::size_t count);
// The local time as abbreviated month and day, then hours and minutes with AM/PM, in the language
// given ("en", "es"); empty without a time.
std::string activityTimeText(const std::optional<base::DateTime>& at, const std::string& language);

ui::IconData activityIcon(ActivityKind kind);

}  // namespace app
