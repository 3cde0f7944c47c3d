#pragma once

// The worker processes' own HTTP/1.1 loop: epoll over the connections a worker serves, with
// their time-outs, keep-alive and back-pressure. Handlers run synchronously on it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "backend/server/core/http.h"
#include "backend/server/core/http_parser.h"

namespace backend::http {

struct LoopOptions {
  Limits limits;
  // A connection that stops sending in the middle of a request, or reading an answer, is closed
  // after this long; a request's head must be complete this long after its first byte.
  std::chrono::milliseconds readTimeout{30000};
  // An idle kept-alive connection is closed after this long.
  std::chrono::milliseconds idleTimeout{60000};
};

// Serves the connections handed to it, one request at a time, answers in order.
class ConnectionLoop {
 public:
  using Handler = std::function<Response(Request&)>;
  // Takes over a connection whose request asks for a websocket; gets the socket (now its own),
  // the request and the bytes read past it. Returns false to leave the request to the loop, which
  // refuses it.
  using UpgradeHandler = std::function<bool(int fd, const Request&, std::string leftover)>;

  ConnectionLoop(LoopOptions options, Handler handler);
  ~ConnectionLoop();
  ConnectionLoop(const ConnectionLoop&) = delete;
  ConnectionLoop& operator=(const ConnectionLoop&) = delete;

  void setUpgradeHandler(UpgradeHandler handler) { upgrade_ = std::move(handler); }
  // While one request has taken longer than `after`, the loop's other connections that wait
  // between requests are given to `handBack` (which owns them from then on, e.g. to pass them to
  // another process), so that they are not held up. Runs on a thread of the loop's own; call
  // before run().
  void setHandBack(std::chrono::milliseconds after, std::function<void(int fd)> handBack);
  // Serves a connected socket (the loop owns it from now on).
  void adopt(int fd);
  // Calls `onReadable` whenever `fd` (not owned) can be read.
  void watch(int fd, std::function<void()> onReadable);
  // Waits up to `timeout` and serves what is ready.
  void runOnce(std::chrono::milliseconds timeout);
  // Until stop().
  void run();
  void stop() { stopped_ = true; }
  size_t connectionCount() const { return connections_.size(); }

 private:
  struct Connection;
  void onEvent(int fd, unsigned events);
  void readFrom(Connection& c);
  void serve(Connection& c);
  void answer(Connection& c, ParsedRequest& parsed);
  // Answers `status` (see errorResponse) and reads no more requests.
  void refuse(Connection& c, int status);
  void queue(Connection& c, std::string bytes);
  void flush(Connection& c);
  void closeConnection(int fd);
  void sweep();
  std::chrono::milliseconds sweepInterval() const;
  void updateInterest(Connection& c);

  LoopOptions options_;
  Handler handler_;
  UpgradeHandler upgrade_;
  int epoll_ = -1;
  bool stopped_ = false;
  std::unordered_map<int, std::unique_ptr<Connection>> connections_;
  std::unordered_map<int, std::function<void()>> watched_;
  std::chrono::steady_clock::time_point nextSweep_{};

  // Hand-back: the loop's state is locked except while a handler runs.
  void watchSlowRequests();
  std::function<void(int fd)> handBack_;
  std::chrono::milliseconds handBackAfter_{0};
  std::mutex mutex_;
  std::atomic<long long> handlerSince_{0};  // steady-clock ticks; 0 when no handler runs
  int currentFd_ = -1;
  std::atomic<bool> quit_{false};
  std::mutex quitMutex_;
  std::condition_variable quitSignal_;  // wakes the watcher for quit_
  std::thread watcher_;
};

}  // namespace backend::http
