// libFuzzer entry: any bytes as client frames, fed whole or in two pieces, give the same messages
// and the same refusal; never a crash, a data message over the cap or text that is not UTF-8.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backend/server/realtime/websocket.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "websocket_fuzz: %s\n", what);
  std::abort();
}

std::vector<std::string> read(const std::string& input, size_t split) {
  constexpr size_t kMax = 4096;
  backend::ws::FrameReader reader(kMax);
  std::vector<std::string> out;
  for (auto [from, to] : {std::pair{size_t{0}, split}, std::pair{split, input.size()}}) {
    reader.feed(input.data() + from, to - from);
    backend::ws::Message m;
    for (;;) {
      auto s = reader.poll(m);
      if (s == backend::ws::FrameReader::State::kFailed) {
        uint16_t code = reader.closeCode();
        check(code >= 1000 && code < 1012, "refusal without a close code");
        out.push_back("failed " + std::to_string(code));
        return out;
      }
      if (s != backend::ws::FrameReader::State::kReady) break;
      bool control = static_cast<uint8_t>(m.opcode) & 0x8;
      check(control ? m.payload.size() <= 125 : m.payload.size() <= kMax, "message over the cap");
      if (m.opcode == backend::ws::Opcode::kText)
        check(backend::ws::validUtf8(m.payload), "text that is not UTF-8");
      out.push_back(std::to_string(static_cast<int>(m.opcode)) + " " + m.payload);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  auto whole = read(input, input.size());
  auto split = read(input, input.size() / 2);
  check(whole == split, "result depends on how the bytes arrive");
  return 0;
}
