#include "app/communications/sms_threads.h"

#include <algorithm>
#include <map>

#include "platform/intl/intl.h"

namespace app {
namespace sms {
namespace {

std::string textOf(const base::Json& row, const char* column) {
  const auto it = row.find(column);
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

std::string digitsOf(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

std::optional<std::int64_t> clientIdOf(const base::Json& row) {
  const auto it = row.find("client_id");
  if (it == row.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

}  // namespace

std::string digits(const base::Json& value) {
  return value.is_string() ? digitsOf(value.get<std::string>()) : std::string();
}

bool isInbound(const base::Json& row) {
  return textOf(row, "direction") == "inbound";
}

std::string threadKey(const base::Json& row) {
  const std::string from = digitsOf(textOf(row, "from_phone"));
  if (isInbound(row) && !from.empty()) return from;
  const std::string to = digitsOf(textOf(row, "to_phone"));
  return to.empty() ? from : to;
}

std::string displayPhone(const base::Json& row) {
  if (isInbound(row)) {
    const std::string from = textOf(row, "from_phone");
    if (!blank(from)) return from;
  }
  return textOf(row, "to_phone");
}

bool isUnreadInbound(const base::Json& row) {
  return isInbound(row) && textOf(row, "read_at").empty();
}

std::optional<base::DateTime> createdAt(const base::Json& row) {
  const std::string text = textOf(row, "created_at");
  if (text.empty()) return std::nullopt;
  return base::DateTime::tryParse(text);
}

std::string timeLabel(const base::DateTime& when) {
  return intl::formatDate("MMM d h:mm a", when.toLocal());
}

std::vector<SmsThread> groupThreads(const base::Json& rowsNewestFirst) {
  std::vector<SmsThread> threads;
  std::map<std::string, std::size_t> byKey;
  for (const base::Json& row : rowsNewestFirst) {
    const std::string key = threadKey(row);
    if (key.empty()) continue;
    const bool inbound = isInbound(row);
    const bool unread = isUnreadInbound(row);
    auto [it, first] = byKey.emplace(key, threads.size());
    if (first) {
      threads.push_back({.key = key,
                         .displayPhone = displayPhone(row),
                         .clientId = clientIdOf(row),
                         .lastTime = createdAt(row),
                         .lastText = textOf(row, "body"),
                         .lastDirection = inbound ? "inbound" : "outbound",
                         .messageCount = 1,
                         .hasInbound = inbound,
                         .unread = unread ? 1 : 0});
      continue;
    }
    SmsThread& thread = threads[it->second];
    ++thread.messageCount;
    thread.hasInbound = thread.hasInbound || inbound;
    if (unread) ++thread.unread;
    if (!thread.clientId) thread.clientId = clientIdOf(row);
  }
  const auto epoch = base::DateTime::fromMicrosecondsSinceEpoch(0, true);
  std::stable_sort(threads.begin(), threads.end(), [&](const SmsThread& a, const SmsThread& b) {
    return a.lastTime.value_or(epoch) > b.lastTime.value_or(epoch);
  });
  return threads;
}

SmsThread threadForNumber(const std::string& phone, std::optional<std::int64_t> clientId) {
  std::string key = digitsOf(phone);
  if (key.empty()) key = phone;
  return {.key = std::move(key), .displayPhone = phone, .clientId = clientId};
}

}  // namespace sms

bool smsPhoneLooksValid(std::string_view text) {
  return sms::digitsOf(text).size() >= 7;
}

}  // namespace app
