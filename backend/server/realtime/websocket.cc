/*
 * Bytes from a client enter through feed, which only buffers them, and leave through poll, which
 * takes one frame at a time off the front, unmasks it, and either hands over a control frame at
 * once or joins it to the data message in progress. One feed can complete several messages, so the
 * caller repeats poll until it asks for more. A breach found by poll goes through fail, after
 * which the reader yields nothing further. The encode functions are stateless and share one header
 * writer.
 */
#include "backend/server/realtime/websocket.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstring>

namespace backend::ws {
namespace {

bool isControl(uint8_t opcode) {
  return opcode & 0x8;
}

bool knownOpcode(uint8_t opcode) {
  return opcode <= 0x2 || (opcode >= 0x8 && opcode <= 0xA);
}

// Codes a peer may send in a close frame.
bool validCloseCode(uint16_t code) {
  // The ranges 3000 to 4999 belong to libraries and applications, so they pass whole. Below them,
  // 1005 and 1006 only report locally that no code came or the connection dropped, and must not
  // appear in a frame.
  if (code >= 3000 && code <= 4999) return true;
  return code >= 1000 && code <= 1014 && code != 1004 && code != 1005 && code != 1006;
}

std::string header(Opcode opcode, size_t length, bool fin, bool masked) {
  std::string h;
  h += static_cast<char>((fin ? 0x80 : 0) | static_cast<uint8_t>(opcode));
  uint8_t maskBit = masked ? 0x80 : 0;
  // Lengths up to 125 sit in the second byte itself; 126 and 127 there announce a 16-bit or 64-bit
  // length, highest byte first. A length of 300 becomes 126, 0x01, 0x2C.
  if (length < 126) {
    h += static_cast<char>(maskBit | length);
  } else if (length <= 0xFFFF) {
    h += static_cast<char>(maskBit | 126);
    h += static_cast<char>(length >> 8);
    h += static_cast<char>(length & 0xFF);
  } else {
    h += static_cast<char>(maskBit | 127);
    for (int i = 7; i >= 0; --i)
      h += static_cast<char>((static_cast<uint64_t>(length) >> (8 * i)) & 0xFF);
  }
  return h;
}

}  // namespace

void FrameReader::feed(const char* data, size_t size) {
  if (failed_) return;
  // Consumed bytes are dropped only once they make up half the buffer, so an erase never moves
  // more bytes than it removes. With 600 of 1000 bytes read, 400 move.
  if (pos_ > 0 && pos_ >= buf_.size() / 2) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  buf_.append(data, size);
}

FrameReader::State FrameReader::fail(uint16_t code, std::string reason) {
  failed_ = true;
  code_ = code;
  reason_ = std::move(reason);
  buf_.clear();
  pos_ = 0;
  message_.clear();
  return State::kFailed;
}

FrameReader::State FrameReader::poll(Message& out) {
  for (;;) {
    if (failed_) return State::kFailed;
    size_t avail = buf_.size() - pos_;
    // Each return of kNeedMore leaves pos_ alone, so the next poll parses the same header again
    // from its first byte.
    if (avail < 2) return State::kNeedMore;
    auto* p = reinterpret_cast<const uint8_t*>(buf_.data() + pos_);
    bool fin = p[0] & 0x80;
    uint8_t opcode = p[0] & 0x0F;
    if (p[0] & 0x70) return fail(kCloseProtocolError, "reserved bits set");
    if (!knownOpcode(opcode)) return fail(kCloseProtocolError, "unknown opcode");
    if (!(p[1] & 0x80)) return fail(kCloseProtocolError, "unmasked frame");
    uint64_t length = p[1] & 0x7F;
    size_t head = 2;
    if (length == 126) {
      if (avail < 4) return State::kNeedMore;
      length = (uint64_t{p[2]} << 8) | p[3];
      if (length < 126) return fail(kCloseProtocolError, "length not in its shortest form");
      head = 4;
    } else if (length == 127) {
      if (avail < 10) return State::kNeedMore;
      length = 0;
      for (int i = 0; i < 8; ++i) length = (length << 8) | p[2 + i];
      if (length >> 63) return fail(kCloseProtocolError, "length out of range");
      if (length <= 0xFFFF) return fail(kCloseProtocolError, "length not in its shortest form");
      head = 10;
    }
    if (isControl(opcode)) {
      if (!fin) return fail(kCloseProtocolError, "fragmented control frame");
      if (length > 125) return fail(kCloseProtocolError, "control frame too long");
    } else {
      if (opcode == 0 && !inMessage_)
        return fail(kCloseProtocolError, "continuation without a message");
      if (opcode != 0 && inMessage_)
        return fail(kCloseProtocolError, "message inside a fragmented message");
      // Refused before it is read: a client cannot make the server hold more than the cap.
      size_t sofar = inMessage_ ? message_.size() : 0;
      // Testing length alone first keeps a huge declared value from wrapping the sum. With a cap
      // of 1024 and 600 bytes joined, another 600 pass the first test and fail the second.
      if (length > max_ || sofar + length > max_) return fail(kCloseTooBig, "message too big");
    }
    if (avail < head + 4 + length) return State::kNeedMore;
    uint8_t mask[4];
    std::memcpy(mask, p + head, 4);
    const uint8_t* body = p + head + 4;
    std::string payload(static_cast<size_t>(length), '\0');
    for (size_t i = 0; i < length; ++i) payload[i] = static_cast<char>(body[i] ^ mask[i & 3]);
    // The frame counts as consumed before its payload is judged, so both the next loop round and
    // the next poll start at the following frame.
    pos_ += head + 4 + static_cast<size_t>(length);

    if (isControl(opcode)) {
      if (opcode == static_cast<uint8_t>(Opcode::kClose)) {
        // An empty close payload is allowed, but a single byte cannot hold the two-byte code.
        if (payload.size() == 1) return fail(kCloseProtocolError, "close frame of one byte");
        if (payload.size() >= 2) {
          uint16_t code = static_cast<uint16_t>((static_cast<uint8_t>(payload[0]) << 8) |
                                                static_cast<uint8_t>(payload[1]));
          if (!validCloseCode(code)) return fail(kCloseProtocolError, "bad close code");
          if (!validUtf8(std::string_view(payload).substr(2)))
            return fail(kCloseInvalidData, "close reason not UTF-8");
        }
      }
      // Control frames return without touching message_ or inMessage_, which lets a ping arrive
      // between fragments.
      out.opcode = static_cast<Opcode>(opcode);
      out.payload = std::move(payload);
      return State::kReady;
    }
    if (opcode != 0) {
      messageOpcode_ = static_cast<Opcode>(opcode);
      message_ = std::move(payload);
    } else {
      message_ += payload;
    }
    inMessage_ = !fin;
    if (!fin) continue;
    // The check waits for the joined text because a fragment may end in the middle of a character.
    if (messageOpcode_ == Opcode::kText && !validUtf8(message_))
      return fail(kCloseInvalidData, "text not UTF-8");
    out.opcode = messageOpcode_;
    out.payload = std::move(message_);
    message_.clear();
    return State::kReady;
  }
}

std::string encodeFrame(Opcode opcode, std::string_view payload) {
  std::string frame = header(opcode, payload.size(), true, false);
  frame.append(payload);
  return frame;
}

std::string encodeClose(uint16_t code, std::string_view reason) {
  std::string payload;
  payload += static_cast<char>(code >> 8);
  payload += static_cast<char>(code & 0xFF);
  // A control frame carries at most 125 bytes and the code takes two, leaving 123.
  reason = reason.substr(0, 123);
  // Never cut inside a character.
  while (!reason.empty() && !validUtf8(reason)) reason.remove_suffix(1);
  payload.append(reason);
  return encodeFrame(Opcode::kClose, payload);
}

std::string encodeClientFrame(Opcode opcode, std::string_view payload, uint32_t mask, bool fin) {
  std::string frame = header(opcode, payload.size(), fin, true);
  uint8_t m[4] = {static_cast<uint8_t>(mask >> 24), static_cast<uint8_t>(mask >> 16),
                  static_cast<uint8_t>(mask >> 8), static_cast<uint8_t>(mask)};
  frame.append(reinterpret_cast<const char*>(m), 4);
  for (size_t i = 0; i < payload.size(); ++i)
    frame += static_cast<char>(static_cast<uint8_t>(payload[i]) ^ m[i & 3]);
  return frame;
}

std::string acceptKey(std::string_view clientKey) {
  std::string input(clientKey);
  input += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
  // For the 20-byte digest this is 4 * 7 + 1 = 29: 28 base64 characters and the terminating NUL
  // that EVP_EncodeBlock writes but leaves out of its count.
  unsigned char out[4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1];
  int n = EVP_EncodeBlock(out, digest, SHA_DIGEST_LENGTH);
  return std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n));
}

bool validUtf8(std::string_view text) {
  auto* s = reinterpret_cast<const uint8_t*>(text.data());
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    uint8_t c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is invalid, and this test also keeps the loop
    // below from reading past it.
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Indexed by sequence length, this is the smallest code point that needs that many bytes. 0xC0
    // 0xAF decodes to 0x2F, below 0x80, so it is refused as overlong.
    static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

}  // namespace backend::ws
