/*
 * Turns backend rows from seven sources into one kind of item, and items into the texts and icons
 * of a list. activitySources says what to query, activityItemFromRow makes an item of each row,
 * and newestActivity sorts and caps the collected items before the text functions are applied to
 * them. Items keep statuses and frequencies as the backend wrote them; translation happens only
 * when a text is asked for, so another language needs no new read. Bodies are joined with the dot
 * separator and later split at it again, so both steps depend on the same constant.
 */
#include "app/widgets/client_activity_timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "app/l10n/app_localizations.h"
#include "app/utils/text_format.h"
#include "platform/intl/intl.h"

namespace app {

namespace {

constexpr const char* kDot = " · ";

// Material Icons code points the engine's icon set does not name.
const ui::IconData kPhoneInTalk{0xe61d};
const ui::IconData kStarOutline{0xf06f};
const ui::IconData kRequestQuote{0xf1b6};
const ui::IconData kEventAvailable{0xe614};
const ui::IconData kRepeat{0xe040};

// A column as text: none when missing or null; text as it is, any other value as JSON.
std::optional<std::string> textOf(const base::Json& row, const char* column) {
  const auto it = row.find(column);
  if (it == row.end() || it->is_null()) return std::nullopt;
  // dump() would put quotes around a string, so strings are taken out directly.
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

// The fallback stands in only for a missing or null column; an empty text that is present stays
// empty.
std::string textOr(const base::Json& row, const char* column, std::string fallback = "") {
  auto text = textOf(row, column);
  return text ? std::move(*text) : std::move(fallback);
}

// The first of the columns that holds a value, as a time.
std::optional<base::DateTime> firstTime(const base::Json& row,
                                        std::initializer_list<const char*> columns) {
  for (const char* column : columns) {
    const auto it = row.find(column);
    // The first column with a value decides, even when that value is not a date: the item then has
    // no time, and later columns are not tried.
    if (it != row.end() && !it->is_null()) return activityTime(*it);
  }
  return std::nullopt;
}

// The columns' texts that are not empty, joined with the dot.
std::string nonEmptyParts(const base::Json& row, std::initializer_list<const char*> columns) {
  std::vector<std::string> parts;
  for (const char* column : columns) parts.push_back(textOr(row, column));
  return joinNonEmpty(parts, kDot);
}

std::vector<std::string> splitAtDots(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t from = 0;
  for (auto at = text.find(kDot); at != std::string::npos; at = text.find(kDot, from)) {
    pieces.push_back(text.substr(from, at - from));
    // Steps over the separator by its length in bytes, which is more than its three visible
    // characters because the dot takes two bytes in UTF-8. In "Lawn care · biweekly" the separator
    // is found at 9 and the next piece starts at 13.
    from = at + std::char_traits<char>::length(kDot);
  }
  // The rest after the last separator is also a piece, so a text without one gives a single piece
  // and an empty text a single empty piece.
  pieces.push_back(text.substr(from));
  return pieces;
}

std::string joinAll(const std::vector<std::string>& parts) {
  std::string out;
  // Empty parts are kept, unlike in joinNonEmpty, so the pieces from splitAtDots go back together
  // with the same number of dots.
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? kDot : "") + parts[i];
  return out;
}

}  // namespace

// A column that activityItemFromRow reads has to be in the source's column list, or it counts as
// missing. The limits allow 175 rows in all, more than newestActivity keeps, so one busy source
// can't fill the list before the others are compared by time. The order of the entries also
// decides ties between items of the same time.
const std::array<ActivitySourceTable, 7>& activitySources() {
  static const std::array<ActivitySourceTable, 7> sources{{
      {ActivitySource::sms, "sms_messages", "*", "created_at", 40},
      {ActivitySource::call, "call_logs", "*", "started_at", 40},
      {ActivitySource::review, "review_requests", "*", "created_at", 20},
      {ActivitySource::quote, "estimates",
       "id, estimate_number, status, amount, created_at, signed_at", "created_at", 20},
      {ActivitySource::job, "jobs",
       "id, job_id, title, status, scheduled_date, created_at, completion_signed_at", "created_at",
       25},
      {ActivitySource::booking, "portal_appointment_requests",
       "id, status, preferred_date, service_requested, created_at", "created_at", 15},
      {ActivitySource::agreement, "service_agreements",
       "id, title, status, signed_at, created_at, frequency", "created_at", 15},
  }};
  return sources;
}

std::optional<base::DateTime> activityTime(const base::Json& value) {
  if (value.is_null()) return std::nullopt;
  return base::DateTime::tryParse(value.is_string() ? value.get<std::string>() : value.dump());
}

ActivityItem activityItemFromRow(ActivitySource source, const base::Json& row) {
  if (!row.is_object()) throw base::JsonTypeError("an activity row is not an object");
  ActivityItem item;
  switch (source) {
    case ActivitySource::sms:
      // Any direction other than exactly "inbound", a missing one included, makes the message an
      // outgoing one.
      item.kind =
          textOf(row, "direction") == "inbound" ? ActivityKind::smsIn : ActivityKind::smsOut;
      item.at = firstTime(row, {"created_at"});
      item.body = textOr(row, "body");
      break;
    case ActivitySource::call: {
      item.kind = ActivityKind::call;
      item.at = firstTime(row, {"started_at"});
      item.status = textOr(row, "direction", "out");
      const auto minutes = base::json::optional<double>(row, "duration_minutes");
      // A duration of 0 or less is left unset, so the subtitle does not mention it.
      if (minutes && *minutes > 0) item.minutes = *minutes;
      // The number column defaults to empty text, which says nothing.
      item.body = nonEmptyParts(row, {"notes", "phone_number"});
      break;
    }
    case ActivitySource::review:
      item.kind = ActivityKind::review;
      item.at = firstTime(row, {"created_at"});
      item.body = textOr(row, "sent_via");
      break;
    case ActivitySource::quote: {
      item.kind = ActivityKind::quote;
      // A signed quote is placed at its signing, an unsigned one at its creation.
      item.at = firstTime(row, {"signed_at", "created_at"});
      item.status = textOr(row, "status");
      std::vector<std::string> parts{textOr(row, "estimate_number")};
      // The amount is rounded to whole dollars, halves away from zero: "Q-7" with 1234.5 becomes
      // "Q-7 · $1235". An amount of 0 still shows as "$0"; only a missing one is left out.
      if (const auto amount = base::json::optional<double>(row, "amount"))
        parts.push_back("$" + std::to_string(std::llround(*amount)));
      item.body = joinNonEmpty(parts, kDot);
      break;
    }
    case ActivitySource::job:
      item.kind = ActivityKind::job;
      // The completion signature counts first, then the planned date, then the creation.
      item.at = firstTime(row, {"completion_signed_at", "scheduled_date", "created_at"});
      item.status = textOr(row, "status");
      item.body = nonEmptyParts(row, {"job_id", "title"});
      break;
    case ActivitySource::booking:
      item.kind = ActivityKind::booking;
      item.at = firstTime(row, {"created_at"});
      item.status = textOr(row, "status");
      // The preferred date is only a detail in the text; the item's time is when the request was
      // made.
      item.body = nonEmptyParts(row, {"service_requested", "preferred_date"});
      break;
    case ActivitySource::agreement:
      item.kind = ActivityKind::agreement;
      item.at = firstTime(row, {"signed_at", "created_at"});
      item.status = textOr(row, "status");
      item.body = nonEmptyParts(row, {"title", "frequency"});
      break;
  }
  return item;
}

std::vector<ActivityItem> newestActivity(std::vector<ActivityItem> items) {
  // An item without a time gets 0, the start of 1970, and so sorts below anything later than that.
  const auto key = [](const ActivityItem& item) {
    return item.at ? item.at->microsecondsSinceEpoch() : std::int64_t{0};
  };
  // The stable sort leaves items of equal time, and those without one, in the order they came in.
  std::stable_sort(items.begin(), items.end(),
                   [&](const ActivityItem& a, const ActivityItem& b) { return key(a) > key(b); });
  // Cutting after the sort drops the oldest items, whichever source they came from.
  if (items.size() > kActivityItemCap) items.resize(kActivityItemCap);
  return items;
}

std::string activityTitle(const AppLocalizations& l10n, const ActivityItem& item) {
  // There is no default case, so a compiler that warns about unhandled enum values points here
  // when a kind is added.
  switch (item.kind) {
    case ActivityKind::smsIn:
      return l10n.smsIn();
    case ActivityKind::smsOut:
      return l10n.smsOut();
    case ActivityKind::call:
      return l10n.callWithDirection(l10n.directionLabel(item.status));
    case ActivityKind::review:
      return l10n.reviewRequest();
    case ActivityKind::quote:
      return l10n.quoteWithStatus(l10n.jobStatusLabel(item.status));
    case ActivityKind::job:
      return l10n.jobWithStatus(l10n.jobStatusLabel(item.status));
    case ActivityKind::booking:
      return l10n.bookingWithStatus(l10n.jobStatusLabel(item.status));
    case ActivityKind::agreement:
      return l10n.agreementWithStatus(l10n.jobStatusLabel(item.status));
  }
  return "";
}

std::string localizeActivityBody(const AppLocalizations& l10n, const std::string& body) {
  auto pieces = splitAtDots(body);
  // The body does not record which piece is a frequency, so each one is looked up. This relies on
  // frequencyLabel giving back other texts, such as a title, unchanged.
  for (auto& piece : pieces) piece = l10n.frequencyLabel(piece);
  return joinAll(pieces);
}

std::string activitySubtitle(const AppLocalizations& l10n, const ActivityItem& item) {
  std::vector<std::string> parts;
  // Checked again because an item can also be built without activityItemFromRow. With 3 minutes
  // and the body "555-0142" the English line is "3 min · 555-0142".
  if (item.minutes && *item.minutes > 0)
    parts.push_back(l10n.minutesShort(std::to_string(std::llround(*item.minutes))));
  if (!item.body.empty()) parts.push_back(localizeActivityBody(l10n, item.body));
  // Only a review request has a line to fall back on; other kinds without details give an empty
  // subtitle.
  if (parts.empty() && item.kind == ActivityKind::review) return l10n.reviewRequestSentLine();
  return joinAll(parts);
}

std::string activityCountLine(const AppLocalizations& l10n, std::size_t count) {
  if (count == 0) return l10n.noActivityYet();
  return l10n.recentEvents(static_cast<std::int64_t>(count));
}

std::string activityTimeText(const std::optional<base::DateTime>& at, const std::string& language) {
  if (!at) return "";
  // Converted before formatting, because the local day can differ from the UTC one.
  const base::DateTime local = at->toLocal();
  return intl::formatDate("MMMd", local, language) + " " +
         intl::formatDate("h:mm a", local, language);
}

ui::IconData activityIcon(ActivityKind kind) {
  switch (kind) {
    case ActivityKind::smsIn:
      return ui::Icons::chat_bubble_outline;
    case ActivityKind::smsOut:
      return ui::Icons::chat_bubble;
    case ActivityKind::call:
      return kPhoneInTalk;
    case ActivityKind::review:
      return kStarOutline;
    case ActivityKind::quote:
      return kRequestQuote;
    case ActivityKind::job:
      return ui::Icons::build;
    case ActivityKind::booking:
      return kEventAvailable;
    case ActivityKind::agreement:
      return kRepeat;
  }
  return ui::Icons::event;
}

}  // namespace app
