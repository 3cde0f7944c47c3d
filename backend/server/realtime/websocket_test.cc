/*
 * The reader tests build client byte streams, push them through a FrameReader with the read helper
 * and compare the messages and close code that come out. Well-formed frames come from the client
 * encoder, while raw spells out bytes that the encoder would not produce. The writer tests compare
 * encoded frames with literal bytes, and the last test checks validUtf8 directly.
 */
#include "backend/server/realtime/websocket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace backend::ws {
namespace {

// A fixed mask with four different bytes keeps the streams repeatable and would expose a payload
// unmasked with the wrong byte of the key.
constexpr uint32_t kMask = 0x37FA213D;

// Messages completed before a refusal stay in the list, and code remains 0 unless failed is set.
struct Outcome {
  std::vector<Message> messages;
  bool failed = false;
  uint16_t code = 0;
};

// Feeds `bytes` in pieces of `step` bytes (0 = all at once) and collects what comes out.
Outcome read(const std::string& bytes, size_t step = 0, size_t max = 1024) {
  FrameReader reader(max);
  Outcome out;
  // A step of 0 would never advance the loop, so it becomes the whole size.
  if (step == 0) step = bytes.size() ? bytes.size() : 1;
  for (size_t at = 0; at < bytes.size() && !out.failed; at += step) {
    reader.feed(bytes.data() + at, std::min(step, bytes.size() - at));
    Message m;
    // One piece can finish several frames, so polling goes on until the reader wants more. A
    // refusal ends this loop, and the failed flag then ends the outer one.
    for (;;) {
      auto s = reader.poll(m);
      if (s == FrameReader::State::kNeedMore) break;
      if (s == FrameReader::State::kFailed) {
        out.failed = true;
        out.code = reader.closeCode();
        break;
      }
      out.messages.push_back(m);
    }
  }
  return out;
}

std::string frame(Opcode op, const std::string& payload, bool fin = true) {
  return encodeClientFrame(op, payload, kMask, fin);
}

// Frames with a raw first byte and length byte (no mask unless given).
std::string raw(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

TEST(WebsocketReader, ReadsMessagesWhicheverWayTheBytesArrive) {
  std::string big(70000, 'x');  // a 64-bit length
  std::string mid(300, 'y');    // a 16-bit length
  // The binary payload starts with a NUL, so its length of 3 is given explicitly; a plain literal
  // would be taken as empty.
  std::string stream = frame(Opcode::kText, "hello") +
                       frame(Opcode::kBinary, std::string("\0\1\2", 3)) +
                       frame(Opcode::kText, mid) +
                       // Fragments with a ping between them.
                       frame(Opcode::kText, "frag", false) + frame(Opcode::kPing, "p") +
                       frame(Opcode::kContinuation, "men", false) +
                       frame(Opcode::kContinuation, "ted") + frame(Opcode::kText, "");
  // Small steps make pieces end inside headers, masks and payloads, so the reader has to resume
  // from each of those places.
  for (size_t step : {size_t{0}, size_t{1}, size_t{3}, size_t{7}}) {
    Outcome o = read(stream, step);
    ASSERT_FALSE(o.failed) << step;
    std::vector<std::pair<Opcode, std::string>> got;
    for (auto& m : o.messages) got.emplace_back(m.opcode, m.payload);
    // The ping precedes "fragmented" although it was sent after the first fragment, because the
    // joined message is ready only when its final fragment arrives. The empty text still counts as
    // a message.
    std::vector<std::pair<Opcode, std::string>> want = {
        {Opcode::kText, "hello"},      {Opcode::kBinary, std::string("\0\1\2", 3)},
        {Opcode::kText, mid},          {Opcode::kPing, "p"},
        {Opcode::kText, "fragmented"}, {Opcode::kText, ""}};
    EXPECT_EQ(got, want) << "step " << step;
  }
  // 70000 bytes exceed the helper's default cap of 1024, so this payload runs separately with a
  // larger one.
  Outcome o = read(frame(Opcode::kBinary, big), 0, 100000);
  ASSERT_EQ(o.messages.size(), 1u);
  EXPECT_EQ(o.messages[0].payload, big);
}

TEST(WebsocketReader, RefusesWhatTheProtocolForbids) {
  struct Case {
    const char* name;
    std::string bytes;
    uint16_t code;
  };
  // 126 is the shortest length that needs the 16-bit form, so this ping passes the shortest-form
  // check and is refused by the control frame limit instead.
  std::string longPing(126, 'p');
  std::vector<Case> cases = {
      {"unmasked frame", raw({0x81, 0x02, 'h', 'i'}), kCloseProtocolError},
      {"reserved bit", raw({0xC1, 0x80, 0, 0, 0, 0}), kCloseProtocolError},
      {"unknown opcode", raw({0x83, 0x80, 0, 0, 0, 0}), kCloseProtocolError},
      {"continuation first", frame(Opcode::kContinuation, "x"), kCloseProtocolError},
      {"message inside a fragmented one",
       frame(Opcode::kText, "a", false) + frame(Opcode::kText, "b"), kCloseProtocolError},
      {"fragmented ping", frame(Opcode::kPing, "a", false), kCloseProtocolError},
      {"control frame over 125 bytes", frame(Opcode::kPing, longPing), kCloseProtocolError},
      {"16-bit length for a short payload", raw({0x81, 0xFE, 0x00, 0x05}), kCloseProtocolError},
      {"64-bit length with the top bit", raw({0x82, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}),
       kCloseProtocolError},
      {"close of one byte", raw({0x88, 0x81, 0, 0, 0, 0, 3}), kCloseProtocolError},
      {"close with a reserved code", frame(Opcode::kClose, std::string("\x03\xED", 2)),
       kCloseProtocolError},  // 1005
      {"text not UTF-8", frame(Opcode::kText, "\xC3\x28"), kCloseInvalidData},
      {"fragments not UTF-8 together",
       frame(Opcode::kText, "\xE2\x82", false) + frame(Opcode::kContinuation, "A"),
       kCloseInvalidData},
      {"message over the cap", frame(Opcode::kBinary, std::string(1025, 'x')), kCloseTooBig},
      {"fragments over the cap",
       frame(Opcode::kBinary, std::string(600, 'x'), false) +
           frame(Opcode::kContinuation, std::string(600, 'x')),
       kCloseTooBig},
      // The cap holds before the payload arrives: a huge declared length is refused at once.
      {"declared length over the cap", raw({0x82, 0xFF, 0, 0, 0, 1, 0, 0, 0, 0}), kCloseTooBig},
  };
  for (const auto& c : cases) {
    // The default cap of 1024 applies here: 1025 bytes are one too many, and two fragments of 600
    // pass singly but reach 1200 together.
    Outcome o = read(c.bytes);
    EXPECT_TRUE(o.failed) << c.name;
    EXPECT_EQ(o.code, c.code) << c.name;
  }
}

TEST(WebsocketReader, KeepsMessagesBeforeAFaultAndNothingAfter) {
  // The middle frame lacks a mask and is refused. The last one is well formed, but it sits in the
  // same buffer, which the failure discards.
  Outcome o =
      read(frame(Opcode::kText, "ok") + raw({0x81, 0x01, 'x'}) + frame(Opcode::kText, "late"));
  ASSERT_EQ(o.messages.size(), 1u);
  EXPECT_EQ(o.messages[0].payload, "ok");
  EXPECT_TRUE(o.failed);
}

TEST(WebsocketWriter, FramesAndKeys) {
  EXPECT_EQ(encodeFrame(Opcode::kText, "hi"), raw({0x81, 0x02, 'h', 'i'}));
  std::string mid = encodeFrame(Opcode::kBinary, std::string(300, 'a'));
  // 300 is 0x012C, written after the 16-bit marker 0x7E.
  EXPECT_EQ(mid.substr(0, 4), raw({0x82, 0x7E, 0x01, 0x2C}));
  std::string big = encodeFrame(Opcode::kBinary, std::string(70000, 'a'));
  // 70000 is 0x11170, padded with zeros to eight bytes.
  EXPECT_EQ(big.substr(0, 10), raw({0x82, 0x7F, 0, 0, 0, 0, 0, 0x01, 0x11, 0x70}));
  EXPECT_EQ(encodeClose(1000, "bye"), raw({0x88, 0x05, 0x03, 0xE8, 'b', 'y', 'e'}));
  // A long reason is cut to fit, never inside a character.
  std::string reason;
  // This makes 200 bytes of two-byte characters. The cut at 123 splits one, so a further byte goes
  // and 122 remain.
  for (int i = 0; i < 100; ++i) reason += "\xC3\xA9";
  std::string close = encodeClose(1008, reason);
  EXPECT_LE(close.size(), 127u);
  // Skipping four bytes passes the two-byte header and the two-byte close code, leaving just the
  // reason.
  EXPECT_TRUE(validUtf8(close.substr(4)));
  // The handshake's example key.
  EXPECT_EQ(acceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebsocketWriter, Utf8Check) {
  struct Case {
    std::string text;
    bool valid;
  };
  // Each bad case breaks a different rule: 0xED 0xA0 0x80 decodes to 0xD800, 0xF4 0x90 0x80 0x80
  // to 0x110000, just past the last code point, and 0xFF cannot begin a sequence.
  std::vector<Case> cases = {
      {"plain", true},
      {"\xC3\xA9t\xC3\xA9", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xC0\xAF", false},      // overlong
      {"\xED\xA0\x80", false},  // surrogate
      {"\xF4\x90\x80\x80", false},
      {"\xE2\x82", false},
      {"\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(validUtf8(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace backend::ws
