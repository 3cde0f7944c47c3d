// libFuzzer entry: any bytes, fed whole or in two pieces, give requests or a refusal status; never
// a crash, a body over the limit or a path that does not start with '/' (or is "*").
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backend/server/core/http_parser.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "http_fuzz: %s\n", what);
  std::abort();
}

std::vector<std::string> parse(const std::string& input, size_t split) {
  backend::http::Limits limits;
  limits.maxHeaderBytes = 4096;
  limits.maxBodyBytes = 1024;
  backend::http::RequestParser parser(limits);
  std::vector<std::string> out;
  for (auto [from, to] : {std::pair{size_t{0}, split}, std::pair{split, input.size()}}) {
    parser.feed(input.data() + from, to - from);
    for (;;) {
      auto state = parser.poll();
      if (state == backend::http::RequestParser::State::Failed) {
        int s = parser.errorStatus();
        check(s >= 400 && s < 600, "refusal without an error status");
        out.push_back("failed " + std::to_string(s));
        return out;
      }
      if (state != backend::http::RequestParser::State::Ready) break;
      auto parsed = parser.take();
      const backend::Request& r = parsed.request;
      check(r.body.size() <= 1024, "body over the limit");
      check(r.path == "*" || (!r.path.empty() && r.path[0] == '/'), "path without '/'");
      out.push_back(r.method + " " + r.path + "?" + r.rawQuery + " " + r.body);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  auto whole = parse(input, input.size());
  // Where the bytes are split must not change what is parsed.
  auto split = parse(input, input.size() / 2);
  check(whole == split, "result depends on how the bytes arrive");
  return 0;
}
