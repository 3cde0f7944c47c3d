/*
 * Turns stored status and kind codes into the text people see, and condenses a payload to one line
 * about its first recipient. The label functions trim and lower-case a code before comparing it
 * with the known ones. An unknown code goes on to titleCaseStatus in its stored case, so it still
 * shows as readable text instead of being lost.
 */
#include "app/services/plan/plan_labels.h"

#include "app/utils/unicode_text.h"

namespace app {

namespace {

// A key that is absent, null or not a string reads as empty, so the caller has one test for
// nothing to show.
std::string trimmedText(const base::Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? trimText(it->get<std::string>()) : "";
}

}  // namespace

std::string titleCaseStatus(const std::optional<std::string>& status, const std::string& fallback) {
  const std::string s = trimText(status.value_or(""));
  if (s.empty()) return fallback;
  // Split by code point, not by byte, so an accented first letter is upper-cased whole.
  // "pending_confirm" becomes "Pending confirm".
  const auto points = codePoints(s);
  std::string out = toUpperText(points[0]);
  for (std::size_t i = 1; i < points.size(); ++i) out += points[i] == "_" ? " " : points[i];
  return out;
}

std::string estimateStatusLabel(const std::optional<std::string>& status) {
  const std::string s = toLowerText(trimText(status.value_or("draft")));
  if (s == "draft") return "Draft";
  if (s == "sent") return "Sent";
  if (s == "accepted") return "Accepted";
  if (s == "declined") return "Declined";
  if (s == "expired") return "Expired";
  return titleCaseStatus(status);
}

std::string planConfirmationKindLabel(const std::string& kind) {
  const std::string k = toLowerText(trimText(kind));
  if (k == "rfq") return "RFQ";
  if (k == "nda") return "NDA";
  if (k == "po") return "Purchase order";
  if (k == "ot") return "Capacity";
  if (k == "invoice") return "Invoice";
  if (k == "estimate") return "Quote";
  return titleCaseStatus(kind, "Item");
}

std::string planConfirmationStatusLabel(const std::string& status) {
  const std::string s = toLowerText(trimText(status));
  if (s == "pending") return "Needs review";
  if (s == "failed") return "Send failed";
  if (s == "approved") return "Approved";
  if (s == "sent") return "Sent";
  if (s == "rejected") return "Rejected";
  return titleCaseStatus(status, "Needs review");
}

std::optional<std::string> planRecipientPreview(const base::Json& payload) {
  if (!payload.is_object()) return std::nullopt;
  const auto it = payload.find("recipients");
  // The test for an empty array must come before [0], which has no defined result past the end of
  // a constant array.
  if (it == payload.end() || !it->is_array() || it->empty() || !(*it)[0].is_object())
    return std::nullopt;
  const std::string email = trimmedText((*it)[0], "email");
  const std::string subject = trimmedText((*it)[0], "subject");
  if (email.empty() && subject.empty()) return std::nullopt;
  if (email.empty()) return subject;
  if (subject.empty()) return "To " + email;
  return "To " + email + " \xC2\xB7 " + subject;
}

}  // namespace app
