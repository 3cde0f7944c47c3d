#include "backend/server/core/http_conn.h"

#include <glib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <string_view>
#include <vector>

namespace backend::http {
namespace {

using Clock = std::chrono::steady_clock;

// Past this much unsent answer a connection is not read (nor its requests answered) until the
// client takes some: a client that sends without reading cannot make the worker buffer without end.
constexpr size_t kMaxQueued = 1 << 20;

// What a connection is watched for while it may be read.
constexpr unsigned kReadable = EPOLLIN | EPOLLRDHUP;

bool epollControl(int epoll, int op, int fd, unsigned events) {
  epoll_event ev{};
  ev.events = events;
  ev.data.fd = fd;
  return epoll_ctl(epoll, op, fd, &ev) == 0;
}

std::string lowered(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = g_ascii_tolower(c);
  return out;
}

bool isToken(char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

bool allToken(std::string_view s) {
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
    if (item.size() == token.size() && lowered(item) == token) return true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return false;
}

// Percent-decodes a path; false for a bad escape or an encoded NUL.
bool decodePath(std::string_view in, std::string& out) {
  char* decoded = g_uri_unescape_segment(in.data(), in.data() + in.size(), nullptr);
  if (!decoded) return false;
  out = decoded;
  g_free(decoded);
  return true;
}

const char* reason(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 422:
      return "Unprocessable Entity";
    case 426:
      return "Upgrade Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Unknown";
  }
}

bool bodyless(int status) {
  return status < 200 || status == 204 || status == 304;
}

// "Date:" text, made again once a second.
const std::string& httpDate() {
  static std::string text;
  static std::time_t made = 0;
  std::time_t now = std::time(nullptr);
  if (now != made || text.empty()) {
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    text = buf;
    made = now;
  }
  return text;
}

std::string peerAddress(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return "";
  char buf[INET6_ADDRSTRLEN] = "";
  if (ss.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&ss)->sin_addr, buf, sizeof buf);
  else if (ss.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&ss)->sin6_addr, buf, sizeof buf);
  return buf;
}

}  // namespace

// --- RequestParser ---

void RequestParser::feed(const char* data, size_t size) {
  if (pos_ > 0 && (pos_ == buf_.size() || pos_ > 65536)) {
    buf_.erase(0, pos_);
    scanFrom_ = scanFrom_ > pos_ ? scanFrom_ - pos_ : 0;
    pos_ = 0;
  }
  buf_.append(data, size);
}

RequestParser::State RequestParser::fail(int status, std::string message) {
  stage_ = Stage::Failed;
  errorStatus_ = status;
  errorMessage_ = std::move(message);
  return State::Failed;
}

bool RequestParser::parseHead(const char* begin, const char* end) {
  std::string_view head(begin, static_cast<size_t>(end - begin));
  size_t lineEnd = head.find("\r\n");
  std::string_view line = head.substr(0, lineEnd);
  std::string_view rest = lineEnd == std::string_view::npos ? "" : head.substr(lineEnd + 2);

  // Request line: METHOD SP target SP HTTP/1.x
  size_t sp1 = line.find(' ');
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
    auto [it, inserted] = r.headers.emplace(name, std::string(value));
    if (!inserted) {
      it->second += ", ";
      it->second += value;
    }
  }

  // Connection handling.
  const std::string* connection = r.header("connection");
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
    expectContinue_ = !http10;
  }

  // Body framing.
  const std::string* te = r.header("transfer-encoding");
  if (te) {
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
      if (item.empty() || (!length.empty() && item != length)) {
        fail(400, "Malformed Content-Length");
        return false;
      }
      length = item;
      if (comma == std::string_view::npos) break;
      v.remove_prefix(comma + 1);
    }
  }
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
  if (n > static_cast<unsigned long long>(limits_.maxBodyBytes)) {
    fail(413, "Request body is too large");
    return false;
  }
  remaining_ = n;
  r.body.reserve(n);
  stage_ = n == 0 ? Stage::Ready : Stage::Body;
  return true;
}

bool RequestParser::takeBody() {
  size_t n = static_cast<size_t>(std::min<unsigned long long>(remaining_, available()));
  current_.request.body.append(buf_, pos_, n);
  pos_ += n;
  remaining_ -= n;
  return remaining_ == 0;
}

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
        if (scanFrom_ < pos_) scanFrom_ = pos_;
        size_t end = buf_.find("\r\n\r\n", scanFrom_);
        if (end == std::string::npos) {
          if (available() > limits_.maxHeaderBytes) return fail(431, "Request header is too large");
          scanFrom_ = buf_.size() >= 3 ? std::max(pos_, buf_.size() - 3) : pos_;
          return State::NeedMore;
        }
        if (end + 4 - pos_ > limits_.maxHeaderBytes)
          return fail(431, "Request header is too large");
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
        line = line.substr(0, line.find(';'));
        line = trim(line);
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
        trailerBytes_ += e + 2 - pos_;
        if (trailerBytes_ > limits_.maxHeaderBytes)
          return fail(431, "Request trailers are too large");
        bool last = e == pos_;
        pos_ = e + 2;
        if (last) stage_ = Stage::Ready;
        break;
      }
    }
  }
}

ParsedRequest RequestParser::take() {
  ParsedRequest out = std::move(current_);
  current_ = ParsedRequest{};
  stage_ = Stage::Head;
  scanFrom_ = pos_;
  expectContinue_ = continueSent_ = false;
  return out;
}

// --- Answers ---

std::string responseHead(const Response& r, bool keepAlive) {
  std::string out;
  out.reserve(256);
  out += "HTTP/1.1 ";
  out += std::to_string(r.status);
  out += ' ';
  out += reason(r.status);
  out += "\r\nServer: oskendel_backend\r\nDate: ";
  out += httpDate();
  out += "\r\n";
  if (!bodyless(r.status)) {
    if (!r.contentType.empty()) {
      out += "Content-Type: ";
      out += r.contentType;
      out += "\r\n";
    }
    out += "Content-Length: ";
    out += std::to_string(r.body.size());
    out += "\r\n";
  }
  for (const auto& [k, v] : r.headers) {
    out += k;
    out += ": ";
    out += v;
    out += "\r\n";
  }
  out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return out;
}

Response errorResponse(int status) {
  if (status == 413)
    return Response::json(413, {{"code", "PGRST413"},
                                {"message", "Request body is too large"},
                                {"details", nullptr},
                                {"hint", nullptr}});
  return Response::empty(status);
}

Response internalError(const Request& request, const std::exception& e) {
  std::fprintf(stderr, "oskendel_backend: %s %s: %s\n", request.method.c_str(),
               request.path.c_str(), e.what());
  return Response::json(500, {{"code", "PGRST000"},
                              {"message", "internal server error"},
                              {"details", nullptr},
                              {"hint", nullptr}});
}

// --- ConnectionLoop ---

struct ConnectionLoop::Connection {
  explicit Connection(int fd, Limits limits) : fd(fd), parser(limits) {}
  int fd;
  RequestParser parser;
  std::string remote;
  std::deque<std::string> out;
  size_t outOffset = 0;  // into out.front()
  size_t outBytes = 0;
  bool closing = false;    // answers no more requests; closes once the answers are out
  bool lingering = false;  // answers sent and our side shut: discards input until the peer closes
  bool peerClosed = false;
  unsigned interest = kReadable;  // what epoll watches for
  Clock::time_point lastActivity = Clock::now();
};

ConnectionLoop::ConnectionLoop(LoopOptions options, Handler handler)
    : options_(options), handler_(std::move(handler)), epoll_(epoll_create1(EPOLL_CLOEXEC)) {
  if (epoll_ < 0) std::perror("oskendel_backend: epoll_create1");
}

ConnectionLoop::~ConnectionLoop() {
  for (auto& [fd, c] : connections_) close(fd);
  if (epoll_ >= 0) close(epoll_);
}

void ConnectionLoop::adopt(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  auto c = std::make_unique<Connection>(fd, options_.limits);
  c->remote = peerAddress(fd);
  if (!epollControl(epoll_, EPOLL_CTL_ADD, fd, kReadable)) {
    std::perror("oskendel_backend: epoll_ctl");
    close(fd);
    return;
  }
  connections_[fd] = std::move(c);
}

void ConnectionLoop::watch(int fd, std::function<void()> onReadable) {
  if (!epollControl(epoll_, EPOLL_CTL_ADD, fd, EPOLLIN)) {
    std::perror("oskendel_backend: epoll_ctl");
    return;
  }
  watched_[fd] = std::move(onReadable);
}

void ConnectionLoop::run() {
  while (!stopped_) runOnce(std::chrono::milliseconds(1000));
}

void ConnectionLoop::runOnce(std::chrono::milliseconds timeout) {
  if (!connections_.empty()) timeout = std::min(timeout, sweepInterval());
  epoll_event events[64];
  int n = epoll_wait(epoll_, events, 64, static_cast<int>(timeout.count()));
  for (int i = 0; i < n; ++i) onEvent(events[i].data.fd, events[i].events);
  if (Clock::now() >= nextSweep_) sweep();
}

void ConnectionLoop::onEvent(int fd, unsigned events) {
  if (auto w = watched_.find(fd); w != watched_.end()) {
    auto fn = w->second;  // may unwatch itself
    fn();
    return;
  }
  auto it = connections_.find(fd);
  if (it == connections_.end()) return;
  Connection& c = *it->second;
  if (events & EPOLLOUT) {
    flush(c);
    if (!connections_.count(fd)) return;
    if (c.out.empty() && !c.closing) serve(c);  // requests held back while answers were queued
    if (!connections_.count(fd)) return;
  }
  if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) readFrom(c);
}

void ConnectionLoop::readFrom(Connection& c) {
  int fd = c.fd;
  char buf[65536];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
      c.lastActivity = Clock::now();
      if (!c.lingering && !c.closing) c.parser.feed(buf, static_cast<size_t>(n));
      if (static_cast<size_t>(n) < sizeof buf) break;
      continue;
    }
    if (n == 0) {
      c.peerClosed = true;
      break;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    closeConnection(fd);
    return;
  }
  if (c.lingering) {
    if (c.peerClosed) closeConnection(fd);
    return;
  }
  serve(c);
  if (!connections_.count(fd)) return;
  if (c.peerClosed) {
    // Answers to what came before the end are still sent.
    c.closing = true;
    if (c.out.empty()) closeConnection(fd);
  }
}

void ConnectionLoop::serve(Connection& c) {
  int fd = c.fd;
  // Pipelined requests are answered in order; reading more waits while much is unsent.
  while (!c.closing && c.outBytes < kMaxQueued) {
    RequestParser::State state = c.parser.poll();
    if (state == RequestParser::State::NeedMore) {
      if (c.parser.wantsContinue()) {
        queue(c, "HTTP/1.1 100 Continue\r\n\r\n");
        c.parser.continueSent();
      }
      break;
    }
    if (state == RequestParser::State::Failed) {
      refuse(c, c.parser.errorStatus());
      break;
    }
    ParsedRequest parsed = c.parser.take();
    parsed.request.remoteAddress = c.remote;
    if (parsed.websocketUpgrade && upgrade_ && c.out.empty()) {
      std::string leftover = c.parser.leftover();
      epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
      auto owned = std::move(connections_[fd]);
      connections_.erase(fd);
      if (upgrade_(fd, parsed.request, std::move(leftover))) return;
      // Declined: back to us, answered as a plain request below.
      epollControl(epoll_, EPOLL_CTL_ADD, fd, kReadable);
      connections_[fd] = std::move(owned);
    }
    answer(*connections_[fd], parsed);
  }
  if (connections_.count(fd)) flush(*connections_[fd]);
}

void ConnectionLoop::answer(Connection& c, ParsedRequest& parsed) {
  Response r;
  bool keepAlive = parsed.keepAlive;
  if (parsed.websocketUpgrade) {
    r = Response::json(501, {{"message", "Protocol upgrade is not supported"}});
    keepAlive = false;
  } else {
    try {
      r = handler_(parsed.request);
    } catch (const std::exception& e) {
      r = internalError(parsed.request, e);
    }
  }
  bool head = parsed.request.method == "HEAD";
  queue(c, responseHead(r, keepAlive));
  if (!head && !bodyless(r.status) && !r.body.empty()) queue(c, std::move(r.body));
  if (!keepAlive) c.closing = true;
}

void ConnectionLoop::refuse(Connection& c, int status) {
  Response r = errorResponse(status);
  queue(c, responseHead(r, false) + r.body);
  c.closing = true;
}

void ConnectionLoop::queue(Connection& c, std::string bytes) {
  c.outBytes += bytes.size();
  // Small pieces (heads, answers to pipelined requests) are joined; a body is never copied.
  if (bytes.size() <= 1024 && !c.out.empty() && c.out.back().size() <= 16384 &&
      (c.out.size() > 1 || c.outOffset == 0))
    c.out.back() += bytes;
  else
    c.out.push_back(std::move(bytes));
}

void ConnectionLoop::flush(Connection& c) {
  int fd = c.fd;
  while (!c.out.empty()) {
    iovec io[16];
    int count = 0;
    for (auto it = c.out.begin(); it != c.out.end() && count < 16; ++it, ++count) {
      size_t skip = count == 0 ? c.outOffset : 0;
      io[count].iov_base = const_cast<char*>(it->data() + skip);
      io[count].iov_len = it->size() - skip;
    }
    msghdr m{};
    m.msg_iov = io;
    m.msg_iovlen = static_cast<size_t>(count);
    ssize_t n = sendmsg(fd, &m, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      closeConnection(fd);
      return;
    }
    c.lastActivity = Clock::now();
    size_t sent = static_cast<size_t>(n);
    c.outBytes -= sent;
    while (sent > 0) {
      size_t left = c.out.front().size() - c.outOffset;
      if (sent >= left) {
        sent -= left;
        c.out.pop_front();
        c.outOffset = 0;
      } else {
        c.outOffset += sent;
        sent = 0;
      }
    }
  }
  if (c.out.empty() && c.closing && !c.lingering) {
    if (c.peerClosed) {
      closeConnection(fd);
      return;
    }
    // The peer may still be sending (a refused body): let it see the answer before the close.
    shutdown(fd, SHUT_WR);
    c.lingering = true;
  }
  updateInterest(c);
}

void ConnectionLoop::updateInterest(Connection& c) {
  unsigned want = (c.outBytes < kMaxQueued ? kReadable : 0u) | (c.out.empty() ? 0u : EPOLLOUT);
  if (want == c.interest) return;
  epollControl(epoll_, EPOLL_CTL_MOD, c.fd, want);
  c.interest = want;
}

void ConnectionLoop::closeConnection(int fd) {
  epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  close(fd);
  connections_.erase(fd);
}

std::chrono::milliseconds ConnectionLoop::sweepInterval() const {
  return std::max(std::chrono::milliseconds(1),
                  std::min({std::chrono::milliseconds(200), options_.readTimeout / 2,
                            options_.idleTimeout / 2}));
}

void ConnectionLoop::sweep() {
  auto now = Clock::now();
  nextSweep_ = now + sweepInterval();
  std::vector<int> expired, timedOut;
  for (auto& [fd, c] : connections_) {
    auto quiet = now - c->lastActivity;
    if (c->lingering || !c->out.empty()) {
      if (quiet >= (c->lingering ? std::min(options_.readTimeout, std::chrono::milliseconds(2000))
                                 : options_.readTimeout))
        expired.push_back(fd);
    } else if (c->parser.midRequest()) {
      if (quiet >= options_.readTimeout) timedOut.push_back(fd);
    } else if (quiet >= options_.idleTimeout) {
      expired.push_back(fd);
    }
  }
  for (int fd : expired) closeConnection(fd);
  for (int fd : timedOut) {
    Connection& c = *connections_[fd];
    refuse(c, 408);
    flush(c);
  }
}

}  // namespace backend::http
