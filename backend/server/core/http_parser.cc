/*
 * Turns a stream of bytes, cut at any place, into HTTP/1.x requests. feed() appends to one buffer,
 * poll() moves a stage machine over it as far as the bytes allow, and take() hands out the
 * finished request and goes back to the head stage. The buffer may hold several requests: `pos_`
 * marks what has been used up, so bytes behind one request stay for the next. parseHead() checks
 * the head and picks the stage that reads the body, by length or by chunks. Errors go through
 * fail(), which keeps a status and a message for the caller.
 */
#include "backend/server/core/http_parser.h"

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace backend::http {
namespace {

std::string lowered(std::string_view s) {
  std::string out(s);
  // Changes only ASCII letters whatever the locale, so header names compare the same everywhere.
  for (auto& c : out) c = g_ascii_tolower(c);
  return out;
}

bool isToken(char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  // strchr also finds the terminating NUL of the list, so '\0' has to be ruled out separately.
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

bool allToken(std::string_view s) {
  // An empty method or header name is refused here, as the loop below would let it pass.
  if (s.empty()) return false;
  for (char c : s)
    if (!isToken(c)) return false;
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Whether the comma-separated list `value` holds `token` (case-insensitive).
bool hasToken(const std::string* value, std::string_view token) {
  if (!value) return false;
  std::string_view rest = *value;
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view item = trim(rest.substr(0, comma));
    // Only the list item is lowered, so callers must pass `token` in lower case.
    if (item.size() == token.size() && lowered(item) == token) return true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return false;
}

// Percent-decodes a path; false for a bad escape or an encoded NUL.
bool decodePath(std::string_view in, std::string& out) {
  // Takes the end pointer because the view is not NUL-terminated. The result is a newly allocated
  // string, copied and then freed here.
  char* decoded = g_uri_unescape_segment(in.data(), in.data() + in.size(), nullptr);
  if (!decoded) return false;
  out = decoded;
  g_free(decoded);
  return true;
}

}  // namespace

void RequestParser::feed(const char* data, size_t size) {
  // Used bytes are dropped only when nothing else is left or more than 64 KiB of them have piled
  // up, so a buffer with many small requests is not shifted on each call. `scanFrom_` moves along:
  // with `pos_` 100 and `scanFrom_` 140 it becomes 40.
  if (pos_ > 0 && (pos_ == buf_.size() || pos_ > 65536)) {
    buf_.erase(0, pos_);
    scanFrom_ = scanFrom_ > pos_ ? scanFrom_ - pos_ : 0;
    pos_ = 0;
  }
  buf_.append(data, size);
}

RequestParser::State RequestParser::fail(int status, std::string message) {
  // Neither feed() nor poll() leaves this stage, so later polls go on reporting Failed.
  stage_ = Stage::Failed;
  errorStatus_ = status;
  errorMessage_ = std::move(message);
  return State::Failed;
}

// Reads a whole head, from the request line to the CRLF of its last line. On success `stage_` is
// set to what follows: Ready, Body or ChunkSize. The views used here point into `buf_`, which must
// not change during the call; what outlives it is copied into strings.
bool RequestParser::parseHead(const char* begin, const char* end) {
  std::string_view head(begin, static_cast<size_t>(end - begin));
  size_t lineEnd = head.find("\r\n");
  std::string_view line = head.substr(0, lineEnd);
  std::string_view rest = lineEnd == std::string_view::npos ? "" : head.substr(lineEnd + 2);

  // Request line: METHOD SP target SP HTTP/1.x
  size_t sp1 = line.find(' ');
  // Without a first space, `sp1 + 1` would wrap to 0 and search from the start again, so npos is
  // passed on instead.
  size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) {
    fail(400, "Malformed request line");
    return false;
  }
  std::string_view method = line.substr(0, sp1);
  std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string_view version = line.substr(sp2 + 1);
  if (!allToken(method) || target.empty()) {
    fail(400, "Malformed request line");
    return false;
  }
  for (char c : target)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
      fail(400, "Malformed request target");
      return false;
    }
  bool http10;
  if (version == "HTTP/1.1") {
    http10 = false;
  } else if (version == "HTTP/1.0") {
    http10 = true;
  } else if (version.size() == 8 && version.substr(0, 5) == "HTTP/" && version[6] == '.' &&
             version[5] >= '0' && version[5] <= '9' && version[7] >= '0' && version[7] <= '9') {
    fail(505, "Unsupported HTTP version");
    return false;
  } else {
    fail(400, "Malformed request line");
    return false;
  }

  current_ = ParsedRequest{};
  Request& r = current_.request;
  r.method = std::string(method);

  // Absolute form: the path starts after the authority.
  if (target.substr(0, 7) == "http://" || target.substr(0, 8) == "https://") {
    size_t start = target.find_first_of("/?", target.find("//") + 2);
    target = start == std::string_view::npos ? std::string_view("/") : target.substr(start);
  } else if (target != "*" && target.front() != '/') {
    fail(400, "Malformed request target");
    return false;
  }
  if (size_t hash = target.find('#'); hash != std::string_view::npos)
    target = target.substr(0, hash);
  // The query is split off before decoding, so an escaped question mark stays in the path:
  // "/a%3Fb?c=1" gives the path "/a?b" and the raw query "c=1".
  size_t question = target.find('?');
  std::string_view path = target.substr(0, question);
  if (path.empty()) path = "/";
  if (!decodePath(path, r.path)) {
    fail(400, "Malformed request path");
    return false;
  }
  if (question != std::string_view::npos) {
    r.rawQuery = std::string(target.substr(question + 1));
    r.query = parseQueryString(r.rawQuery);
  }

  // Headers.
  std::vector<std::string_view> lengths;
  while (!rest.empty()) {
    size_t e = rest.find("\r\n");
    std::string_view h = rest.substr(0, e);
    rest = e == std::string_view::npos ? "" : rest.substr(e + 2);
    if (h.empty()) continue;
    if (h.front() == ' ' || h.front() == '\t') {
      fail(400, "Folded header lines are not accepted");
      return false;
    }
    size_t colon = h.find(':');
    // A space before the colon is refused too, as it is not a token character.
    if (colon == std::string_view::npos || !allToken(h.substr(0, colon))) {
      fail(400, "Malformed header");
      return false;
    }
    std::string_view value = trim(h.substr(colon + 1));
    for (char c : value)
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) {
        fail(400, "Malformed header value");
        return false;
      }
    std::string name = lowered(h.substr(0, colon));
    if (name == "content-length") lengths.push_back(value);
    // Names are stored in lower case, so "Accept: a" and "accept: b" meet in one entry, "a, b".
    auto [it, inserted] = r.headers.emplace(name, std::string(value));
    if (!inserted) {
      it->second += ", ";
      it->second += value;
    }
  }

  // Connection handling.
  const std::string* connection = r.header("connection");
  // HTTP/1.1 stays open unless told to close; HTTP/1.0 closes unless asked to stay open.
  current_.keepAlive = http10 ? hasToken(connection, "keep-alive") : !hasToken(connection, "close");
  current_.websocketUpgrade =
      hasToken(connection, "upgrade") && hasToken(r.header("upgrade"), "websocket");
  expectContinue_ = false;
  continueSent_ = false;
  if (const std::string* expect = r.header("expect")) {
    if (lowered(trim(*expect)) != "100-continue") {
      fail(417, "Unsupported expectation");
      return false;
    }
    // An HTTP/1.0 client does not know the interim answer, so its expectation is passed over.
    expectContinue_ = !http10;
  }

  // Body framing.
  const std::string* te = r.header("transfer-encoding");
  if (te) {
    // Two framings could disagree on where the body ends, and the rest would then be read as
    // another request. Even equal or zero lengths are refused beside a transfer encoding.
    if (!lengths.empty()) {
      fail(400, "Both Content-Length and Transfer-Encoding");
      return false;
    }
    if (lowered(trim(*te)) != "chunked") {
      fail(501, "Unsupported transfer encoding");
      return false;
    }
    stage_ = Stage::ChunkSize;
    return true;
  }
  if (lengths.empty()) {
    stage_ = Stage::Ready;
    return true;
  }
  // Repeated lengths must agree (also within one comma-separated value).
  std::string_view length;
  for (std::string_view v : lengths) {
    while (!v.empty()) {
      size_t comma = v.find(',');
      std::string_view item = trim(v.substr(0, comma));
      // Compared as text: "5, 5" passes, while "5, 6" and "5, 05" are refused.
      if (item.empty() || (!length.empty() && item != length)) {
        fail(400, "Malformed Content-Length");
        return false;
      }
      length = item;
      if (comma == std::string_view::npos) break;
      v.remove_prefix(comma + 1);
    }
  }
  // Eighteen digits stay below 2^64, so the sum below cannot overflow. An empty header value
  // leaves `length` empty and gets 400.
  if (length.empty() || length.size() > 18) {
    fail(length.size() > 18 ? 413 : 400, "Malformed Content-Length");
    return false;
  }
  unsigned long long n = 0;
  for (char c : length) {
    if (c < '0' || c > '9') {
      fail(400, "Malformed Content-Length");
      return false;
    }
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  // Checked before the reserve below, so a client cannot make it allocate more than the limit by
  // declaring a large length.
  if (n > static_cast<unsigned long long>(limits_.maxBodyBytes)) {
    fail(413, "Request body is too large");
    return false;
  }
  remaining_ = n;
  r.body.reserve(n);
  stage_ = n == 0 ? Stage::Ready : Stage::Body;
  return true;
}

// Moves what has arrived of the current body or chunk into the request; true once it is complete.
// With 8 bytes remaining and 3 available it takes 3, leaves 5 and returns false.
bool RequestParser::takeBody() {
  size_t n = static_cast<size_t>(std::min<unsigned long long>(remaining_, available()));
  current_.request.body.append(buf_, pos_, n);
  pos_ += n;
  remaining_ -= n;
  return remaining_ == 0;
}

// Goes from stage to stage until it needs more bytes, fails or has a request. Progress is kept in
// the members, so a call after NeedMore resumes where the last one stopped. Ready is reported
// again until take() is called.
RequestParser::State RequestParser::poll() {
  for (;;) {
    switch (stage_) {
      case Stage::Ready:
        return State::Ready;
      case Stage::Failed:
        return State::Failed;
      case Stage::Head: {
        // Empty lines before a request are ignored.
        while (available() >= 2 && buf_[pos_] == '\r' && buf_[pos_ + 1] == '\n') pos_ += 2;
        // Keeps the search from matching inside the empty lines just skipped; `end` would then lie
        // before `pos_` and the size below would wrap.
        if (scanFrom_ < pos_) scanFrom_ = pos_;
        size_t end = buf_.find("\r\n\r\n", scanFrom_);
        if (end == std::string::npos) {
          if (available() > limits_.maxHeaderBytes) return fail(431, "Request header is too large");
          // Up to three bytes of the blank-line mark may already be here, so the next search
          // starts three bytes before the end: at 97 for a buffer of 100. Earlier bytes are not
          // searched again.
          scanFrom_ = buf_.size() >= 3 ? std::max(pos_, buf_.size() - 3) : pos_;
          return State::NeedMore;
        }
        if (end + 4 - pos_ > limits_.maxHeaderBytes)
          return fail(431, "Request header is too large");
        // The `+ 2` leaves the last line its CRLF, so even a head without headers has a complete
        // request line.
        if (!parseHead(buf_.data() + pos_, buf_.data() + end + 2)) return State::Failed;
        pos_ = end + 4;
        scanFrom_ = pos_;
        break;
      }
      case Stage::Body:
        if (!takeBody()) return State::NeedMore;
        stage_ = Stage::Ready;
        break;
      case Stage::ChunkSize: {
        size_t e = buf_.find("\r\n", pos_);
        if (e == std::string::npos) {
          if (available() > 1024) return fail(400, "Malformed chunk");
          return State::NeedMore;
        }
        if (e - pos_ > 1024) return fail(400, "Malformed chunk");
        std::string_view line(buf_.data() + pos_, e - pos_);
        // Chunk extensions are dropped: "1a;x=1" is read as 1a, which is 26 bytes.
        line = line.substr(0, line.find(';'));
        line = trim(line);
        // Fifteen hex digits stay below 2^60, so neither the size nor its sum with the body size
        // below can overflow.
        if (line.empty() || line.size() > 15) return fail(400, "Malformed chunk");
        unsigned long long size = 0;
        for (char c : line) {
          int v = g_ascii_xdigit_value(c);
          if (v < 0) return fail(400, "Malformed chunk");
          size = size * 16 + static_cast<unsigned>(v);
        }
        pos_ = e + 2;
        if (size == 0) {
          stage_ = Stage::Trailers;
          trailerBytes_ = 0;
          break;
        }
        // The limit holds for all chunks together and is checked before the data is taken: with a
        // limit of 100 and 60 bytes read, a chunk of 32 hex (50) is refused.
        if (current_.request.body.size() + size >
            static_cast<unsigned long long>(limits_.maxBodyBytes))
          return fail(413, "Request body is too large");
        remaining_ = size;
        stage_ = Stage::ChunkData;
        break;
      }
      case Stage::ChunkData:
        if (!takeBody()) return State::NeedMore;
        stage_ = Stage::ChunkEnd;
        break;
      case Stage::ChunkEnd: {
        // Waits for both bytes, so a CRLF split between two reads is not taken for an error.
        if (available() < 2) return State::NeedMore;
        if (buf_[pos_] != '\r' || buf_[pos_ + 1] != '\n') return fail(400, "Malformed chunk");
        pos_ += 2;
        stage_ = Stage::ChunkSize;
        break;
      }
      case Stage::Trailers: {
        size_t e = buf_.find("\r\n", pos_);
        if (e == std::string::npos) {
          if (trailerBytes_ + available() > limits_.maxHeaderBytes)
            return fail(431, "Request trailers are too large");
          return State::NeedMore;
        }
        // Trailer lines are counted and dropped, not added to the headers. The count runs across
        // lines because `pos_` moves past each one.
        trailerBytes_ += e + 2 - pos_;
        if (trailerBytes_ > limits_.maxHeaderBytes)
          return fail(431, "Request trailers are too large");
        // An empty line ends the request; after "0\r\n" a bare "\r\n" does so at once.
        bool last = e == pos_;
        pos_ = e + 2;
        if (last) stage_ = Stage::Ready;
        break;
      }
    }
  }
}

// Call it only after poll() returned Ready, since the stage is not checked here. `pos_` stays
// where it is, so the next poll() starts on a pipelined request already in the buffer.
ParsedRequest RequestParser::take() {
  ParsedRequest out = std::move(current_);
  current_ = ParsedRequest{};
  stage_ = Stage::Head;
  scanFrom_ = pos_;
  expectContinue_ = continueSent_ = false;
  return out;
}

}  // namespace backend::http
