// Grouping of text messages into threads by the digits of the client's number, and the checks the
// inbox makes on a typed number.
#include "app/communications/sms_threads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

base::Json row(const char* direction, const char* from, const char* to, const char* created,
               const char* body = "hi") {
  base::Json r = {{"to_phone", to}, {"body", body}, {"read_at", nullptr}};
  if (direction) r["direction"] = direction;
  if (from) r["from_phone"] = from;
  if (created) r["created_at"] = created;
  return r;
}

TEST(SmsThreadsTest, KeysAndShownNumbersOfOneMessage) {
  struct Case {
    const char* name;
    base::Json row;
    const char* key;
    const char* shown;
  };
  const Case cases[] = {
      {"received: the sender", row("inbound", "+1 (555) 123-4567", "+15550001111", nullptr),
       "15551234567", "+1 (555) 123-4567"},
      {"received without a sender: the number it came to",
       row("inbound", "  ", "555-0001", nullptr), "5550001", "555-0001"},
      {"sent: the destination, whatever the sender", row("outbound", "+1 999", "555 0100", nullptr),
       "5550100", "555 0100"},
      {"no direction counts as sent", row(nullptr, "+1 999", "555 0100", nullptr), "5550100",
       "555 0100"},
      {"sent to no digits: the sender's", row("outbound", "+1 999", "n/a", nullptr), "1999", "n/a"},
      {"no digits anywhere", row("inbound", "unknown", "none", nullptr), "", "unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sms::threadKey(c.row), c.key);
    EXPECT_EQ(sms::displayPhone(c.row), c.shown);
  }
}

TEST(SmsThreadsTest, OneNumberWrittenTwoWaysIsOneThreadTitledAsTheNewerWroteIt) {
  auto reply = row("inbound", "+1 (555) 123-4567", "+15550009999", "2026-12-13T21:05:00Z", "Yes");
  auto sent = row("outbound", nullptr, "15551234567", "2026-12-13T20:00:00Z", "Tomorrow at 9?");
  sent["client_id"] = 7;
  const base::Json rows = {reply, sent};
  const auto threads = sms::groupThreads(rows);
  ASSERT_EQ(threads.size(), 1u);
  const SmsThread& t = threads[0];
  EXPECT_EQ(t.key, "15551234567");
  EXPECT_EQ(t.displayPhone, "+1 (555) 123-4567");
  EXPECT_EQ(t.messageCount, 2);
  EXPECT_EQ(t.lastText, "Yes");
  EXPECT_EQ(t.lastDirection, "inbound");
  EXPECT_TRUE(t.hasInbound);
  EXPECT_EQ(t.unread, 1);
  // The first client id found newest first, here on the older message.
  EXPECT_EQ(t.clientId, 7);
}

TEST(SmsThreadsTest, ThreadsCountTheirUnreadRepliesAndSortNewestFirst) {
  auto readReply = row("inbound", "555-0200", "x", "2026-12-10T10:00:00Z");
  readReply["read_at"] = "2026-12-10T11:00:00Z";
  auto blankRead = row("inbound", "555-0200", "x", "2026-12-10T09:00:00Z");
  blankRead["read_at"] = "";
  const base::Json rows = {
      row("outbound", nullptr, "555-0300", "2026-12-12T10:00:00Z"),
      row("inbound", "none", "none", "2026-12-12T09:00:00Z"),  // no digits: left out
      readReply,
      blankRead,
      row("outbound", nullptr, "555-0400", "not a time"),
      row("inbound", "555-0200", "x", "2026-12-09T09:00:00Z"),
      row("outbound", nullptr, "555-0500", "2026-12-01T00:00:00Z"),
  };
  const auto threads = sms::groupThreads(rows);
  std::vector<std::string> keys;
  for (const auto& t : threads) keys.push_back(t.key);
  // A thread without a readable time sorts as the oldest.
  EXPECT_EQ(keys, (std::vector<std::string>{"5550300", "5550200", "5550500", "5550400"}));
  EXPECT_FALSE(threads[0].hasInbound);
  EXPECT_EQ(threads[0].unread, 0);
  EXPECT_EQ(threads[1].messageCount, 3);
  EXPECT_EQ(threads[1].unread, 2);  // an empty read mark is unread
  EXPECT_FALSE(threads[3].lastTime.has_value());
}

TEST(SmsThreadsTest, AThreadOpenedForANumberIsKeyedByItsDigits) {
  const auto t = sms::threadForNumber(" +1 (555) 010.0199 ", 41);
  EXPECT_EQ(t.key, "15550100199");
  EXPECT_EQ(t.displayPhone, " +1 (555) 010.0199 ");
  EXPECT_EQ(t.clientId, 41);
  EXPECT_EQ(t.lastDirection, "outbound");
  EXPECT_FALSE(t.hasInbound);
  EXPECT_EQ(sms::threadForNumber("front desk", std::nullopt).key, "front desk");
}

TEST(SmsThreadsTest, APhoneLooksValidWithSevenDigits) {
  const std::pair<const char*, bool> cases[] = {
      {"555-12", false}, {"555-0100", true}, {"+1 (555) 123-4567", true},
      {"", false},       {"abcdefg", false}, {"12-34-56", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(smsPhoneLooksValid(text), valid) << text;
}

}  // namespace
}  // namespace app
