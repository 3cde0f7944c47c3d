// Text messages grouped into one thread per client number, as the SMS inbox and its thread page
// show them. Rows are `sms_messages` rows read as column maps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/time.h"

namespace app {

struct SmsThread {
  std::string key;           // the digits of the client's number
  std::string displayPhone;  // as written in the newest message; replies go to it
  std::optional<std::int64_t> clientId;
  std::optional<base::DateTime> lastTime;
  std::string lastText;
  std::string lastDirection = "outbound";
  int messageCount = 0;
  bool hasInbound = false;
  int unread = 0;
};

namespace sms {

// The decimal digits of a text column; a missing or non-text value gives none.
std::string digits(const base::Json& value);
// A missing direction counts as sent.
bool isInbound(const base::Json& row);
// Received: the sender's digits, else the number it was sent to; sent: the destination.
std::string threadKey(const base::Json& row);
std::string displayPhone(const base::Json& row);
bool isUnreadInbound(const base::Json& row);
// `created_at` read leniently; none when missing or unparsable.
std::optional<base::DateTime> createdAt(const base::Json& row);
// "Dec 13 9:05 PM", in local time.
std::string timeLabel(const base::DateTime& when);

// Rows newest first in, threads newest first out; rows without any digits are left out.
std::vector<SmsThread> groupThreads(const base::Json& rowsNewestFirst);
// The thread of one number before anything is read: keyed by its digits, or by the number itself
// when it has none.
SmsThread threadForNumber(const std::string& phone, std::optional<std::int64_t> clientId);

}  // namespace sms

// At least 7 digits once everything else is removed.
bool smsPhoneLooksValid(std::string_view text);

}  // namespace app
