/*
 * Checks the realtime message formats and the change filters directly, with no socket or database.
 * Text messages go both ways through encodeText and parseText, and a change put together by
 * encodeChange must parse to the same payload as the message encoded whole. Binary broadcasts for
 * parseBinary are laid out by the push helper, while the output of encodeBinaryBroadcast is
 * compared byte for byte. Filters are parsed first and then matched against one fixed row.
 * Malformed input must give a result that tests as false.
 */
#include "backend/server/realtime/protocol.h"

#include <gtest/gtest.h>

namespace backend::realtime {
namespace {

TEST(ChannelMessages, ParsesOnlyWellFormedArrays) {
  auto ok = parseText(R"(["1","2","realtime:room","phx_join",{"config":{}}])");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->joinRef, "1");
  EXPECT_EQ(ok->topic, "realtime:room");
  EXPECT_EQ(ok->event, "phx_join");
  EXPECT_TRUE(parseText(R"([null,"5","phoenix","heartbeat",{}])"));
  // Between them these cover text that is no array, four or six elements instead of five, a topic
  // that is a number, a payload that is an array, and JSON cut off halfway.
  for (const char* bad :
       {"", "{}", "[1,2,3,4,5]", R"([null,null,"t","e"])", R"([null,null,"t","e",[]])",
        R"([null,null,1,"e",{}])", R"([null,null,"t","e",{}, 6])", R"([null,null,"t",)"})
    EXPECT_FALSE(parseText(bad)) << bad;
  // What is sent is read back the same.
  auto back = parseText(encodeText(nullptr, "7", "realtime:a", "broadcast", {{"x", 1}}));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ref, "7");
  EXPECT_EQ(back->payload["x"], 1);
}

TEST(ChannelMessages, AChangeWrittenOnceReadsAsTheWholeMessage) {
  base::Json data = {{"type", "INSERT"}, {"record", {{"id", 7}, {"body", "a \"quoted\" \\ line"}}}};
  std::string dataText = data.dump();
  // The topic is put in beside ready-made JSON text, so it must be escaped on the way: a bare
  // quote or backslash would break the message.
  for (const std::string topic :
       {"realtime:feed", "realtime:\"odd\" \\ topic", "realtime:gr\u00fc\u00df"}) {
    base::Json ids = base::Json::array({3, 12});
    auto spliced = parseText(encodeChange(topic, ids, dataText));
    ASSERT_TRUE(spliced) << topic;
    auto whole = parseText(
        encodeText(nullptr, nullptr, topic, "postgres_changes", {{"ids", ids}, {"data", data}}));
    ASSERT_TRUE(whole);
    EXPECT_EQ(spliced->topic, topic);
    EXPECT_EQ(spliced->event, "postgres_changes");
    EXPECT_TRUE(spliced->joinRef.is_null() && spliced->ref.is_null());
    EXPECT_EQ(spliced->payload, whole->payload) << topic;
  }
}

// Builds a client's binary broadcast: seven header bytes (kind 3, five field lengths, the
// encoding), then the fields with nothing between them. The first call below starts with 3, 1, 1,
// 13, 6, 0, 1. Each length is cast to one byte, so keep fields short.
std::string push(const std::string& joinRef, const std::string& ref, const std::string& topic,
                 const std::string& event, const std::string& meta, int encoding,
                 const std::string& payload) {
  std::string b;
  for (int v : {3, int(joinRef.size()), int(ref.size()), int(topic.size()), int(event.size()),
                int(meta.size()), encoding})
    b += static_cast<char>(v);
  return b + joinRef + ref + topic + event + meta + payload;
}

TEST(ChannelMessages, BinaryBroadcasts) {
  auto b = parseBinary(push("1", "2", "realtime:room", "cursor", "", 1, R"({"x":1})"));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->topic, "realtime:room");
  EXPECT_EQ(b->event, "cursor");
  EXPECT_TRUE(b->jsonPayload);
  EXPECT_EQ(b->payload, R"({"x":1})");
  auto bin = parseBinary(
      push("", "", "realtime:r", "blob", R"({"persist":false})", 0, std::string("\0\xFF", 2)));
  ASSERT_TRUE(bin);
  EXPECT_FALSE(bin->jsonPayload);
  EXPECT_EQ(bin->payload, std::string("\0\xFF", 2));
  struct Bad {
    const char* name;
    std::string bytes;
  };
  // Each entry departs from a valid frame in one way. The second keeps 12 bytes: 7 of header and 5
  // of the 16 that its lengths announce.
  for (const auto& c : std::vector<Bad>{
           {"wrong kind", "\x04" + push("", "", "t", "e", "", 1, "{}").substr(1)},
           {"lengths past the end", push("1", "2", "realtime:room", "e", "", 1, "").substr(0, 12)},
           {"JSON payload that is not JSON", push("", "", "t", "e", "", 1, "{")},
           {"unknown encoding", push("", "", "t", "e", "", 7, "{}")},
           {"metadata not an object", push("", "", "t", "e", "[1]", 1, "{}")},
           {"too short", std::string("\x03\x00", 2)},
       })
    EXPECT_FALSE(parseBinary(c.bytes)) << c.name;
  // The server's own form: kind 4, lengths, then the fields.
  std::string out = encodeBinaryBroadcast("t", "ev", "", true, "{}");
  // The explicit size of 5 keeps the zero metadata length, at which a plain C string would end.
  EXPECT_EQ(out, std::string("\x04\x01\x02\x00\x01", 5) + "tev{}");
}

TEST(ChangeFilters, ParseAndMatch) {
  base::Json row = {{"user_id", "u-1"},
                    {"n", 5},
                    {"price", 2.5},
                    {"name", "a,b"},
                    {"done", true},
                    {"note", nullptr},
                    {"at", "2026-01-02T10:00:00"}};
  struct Case {
    const char* filter;
    bool passes;
  };
  // Numbers compare as numbers, so 5.0 equals 5, and quotes in a list keep the comma of "a,b" from
  // splitting it.
  std::vector<Case> cases = {
      {"user_id=eq.u-1", true},   {"user_id=eq.u-2", false},
      {"user_id=neq.u-2", true},  {"n=eq.5", true},
      {"n=eq.5.0", true},         {"n=gt.4", true},
      {"n=gt.5", false},          {"n=gte.5", true},
      {"n=lt.10", true},  // by value, not text
      {"n=lte.4", false},         {"price=lt.3", true},
      {"done=eq.true", true},     {"n=in.(1,5,9)", true},
      {"n=in.(1,9)", false},      {"name=in.(\"a,b\",c)", true},
      {"at=gt.2026-01-01", true}, {"note=eq.null", false},  // NULL matches nothing
      {"note=neq.x", false},      {"missing=eq.1", false},
  };
  for (const auto& c : cases) {
    auto f = parseFilter(c.filter);
    ASSERT_TRUE(f) << c.filter;
    EXPECT_EQ(matches(*f, row), c.passes) << c.filter;
  }
  for (const char* bad :
       {"", "user_id", "user_id=eq", "=eq.1", "n=like.a", "n=in.1,2", "n=in.()", "n=in.(\"a)"})
    EXPECT_FALSE(parseFilter(bad)) << bad;
}

}  // namespace
}  // namespace backend::realtime
