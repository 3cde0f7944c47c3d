#include "backend/server/core/http_conn.h"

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
#include <deque>
#include <optional>
#include <vector>

#include "backend/server/core/http_response.h"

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
  // When the first byte of the head being received came: a client that trickles its head does
  // not get more time with each byte.
  std::optional<Clock::time_point> headStarted;
};

ConnectionLoop::ConnectionLoop(LoopOptions options, Handler handler)
    : options_(options), handler_(std::move(handler)), epoll_(epoll_create1(EPOLL_CLOEXEC)) {
  if (epoll_ < 0) std::perror("oskendel_backend: epoll_create1");
}

ConnectionLoop::~ConnectionLoop() {
  {
    std::lock_guard q(quitMutex_);
    quit_ = true;
  }
  quitSignal_.notify_all();
  if (watcher_.joinable()) watcher_.join();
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

void ConnectionLoop::setHandBack(std::chrono::milliseconds after,
                                 std::function<void(int fd)> handBack) {
  handBack_ = std::move(handBack);
  handBackAfter_ = after;
  if (!watcher_.joinable()) watcher_ = std::thread([this] { watchSlowRequests(); });
}

void ConnectionLoop::watchSlowRequests() {
  // Wakes once per period while no handler runs, else when the running one becomes slow: the
  // connections are given back between one and two periods after a handler starts. Every wake
  // costs the worker, so it does not tick faster.
  auto period = std::chrono::duration_cast<Clock::duration>(
      std::max(std::chrono::milliseconds(10), handBackAfter_));
  auto nextCheck = Clock::now() + period;
  for (;;) {
    {
      std::unique_lock q(quitMutex_);
      if (quitSignal_.wait_until(q, nextCheck, [this] { return quit_.load(); })) break;
    }
    auto now = Clock::now();
    long long since = handlerSince_.load();
    auto due = Clock::time_point(Clock::duration(since)) + period;
    if (since == 0 || now < due) {
      nextCheck = since == 0 ? now + period : due;
      continue;
    }
    nextCheck = now + period;
    // Free only while a handler runs; then the loop's thread does not touch the connections.
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || handlerSince_.load() != since) continue;
    std::vector<int> idle;
    for (auto& [fd, c] : connections_)
      if (fd != currentFd_ && !c->closing && !c->lingering && c->out.empty() &&
          !c->parser.midRequest())
        idle.push_back(fd);
    for (int fd : idle) {
      epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
      connections_.erase(fd);
      handBack_(fd);
    }
  }
}

void ConnectionLoop::runOnce(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_, std::defer_lock);
  if (handBack_) lock.lock();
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
        queue(c, std::string(kContinueHead));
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
  auto it = connections_.find(fd);
  if (it == connections_.end()) return;
  Connection& now = *it->second;
  if (!now.parser.midHead())
    now.headStarted.reset();
  else if (!now.headStarted)
    now.headStarted = Clock::now();
  flush(now);
}

void ConnectionLoop::answer(Connection& c, ParsedRequest& parsed) {
  Response r;
  bool keepAlive = parsed.keepAlive;
  if (parsed.websocketUpgrade) {
    r = upgradeRefusal();
    keepAlive = false;
  } else {
    if (handBack_) {
      currentFd_ = c.fd;
      handlerSince_ = Clock::now().time_since_epoch().count();
      mutex_.unlock();
    }
    try {
      r = handler_(parsed.request);
    } catch (const std::exception& e) {
      r = internalError(parsed.request, e);
    }
    if (handBack_) {
      mutex_.lock();
      handlerSince_ = 0;
      currentFd_ = -1;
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
    } else if (c->parser.midHead() && c->headStarted) {
      if (now - *c->headStarted >= options_.readTimeout) timedOut.push_back(fd);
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
