#pragma once

// Websocket framing (RFC 6455) for the server side: reads the client's masked frames, joins
// fragments, checks what must be refused, and writes the server's unmasked frames.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace backend::ws {

enum class Opcode : uint8_t {
  kContinuation = 0x0,
  kText = 0x1,
  kBinary = 0x2,
  kClose = 0x8,
  kPing = 0x9,
  kPong = 0xA,
};

// Close codes the server sends.
constexpr uint16_t kCloseNormal = 1000;
constexpr uint16_t kCloseGoingAway = 1001;
constexpr uint16_t kCloseProtocolError = 1002;
constexpr uint16_t kCloseInvalidData = 1007;
constexpr uint16_t kClosePolicy = 1008;
constexpr uint16_t kCloseTooBig = 1009;

// A whole data message (fragments joined) or one control frame.
struct Message {
  Opcode opcode = Opcode::kText;
  std::string payload;
};

class FrameReader {
 public:
  // A data message (all its fragments) longer than `maxMessageBytes` is refused with 1009.
  explicit FrameReader(size_t maxMessageBytes) : max_(maxMessageBytes) {}

  enum class State { kNeedMore, kReady, kFailed };
  void feed(const char* data, size_t size);
  // The next message into `out`. Once kFailed, it stays so: closeCode() and reason() say why.
  State poll(Message& out);
  uint16_t closeCode() const { return code_; }
  const std::string& reason() const { return reason_; }

 private:
  State fail(uint16_t code, std::string reason);
  std::string buf_;
  size_t pos_ = 0;
  size_t max_;
  bool inMessage_ = false;  // a fragmented data message has begun
  Opcode messageOpcode_ = Opcode::kText;
  std::string message_;
  bool failed_ = false;
  uint16_t code_ = 0;
  std::string reason_;
};

// A final, unmasked frame (what a server sends).
std::string encodeFrame(Opcode opcode, std::string_view payload);
// A close frame with `code` and a reason (cut to fit a control frame).
std::string encodeClose(uint16_t code, std::string_view reason = {});
// A masked frame, as a client sends it (tests and tools).
std::string encodeClientFrame(Opcode opcode, std::string_view payload, uint32_t mask,
                              bool fin = true);
// Sec-WebSocket-Accept for a Sec-WebSocket-Key.
std::string acceptKey(std::string_view clientKey);
bool validUtf8(std::string_view text);

}  // namespace backend::ws
