// A websocket client for tests and benchmarks of the page server, on the main loop.
#pragma once

#include <libsoup/soup.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "base/future.h"

namespace web::testing {

class SocketClient {
 public:
  // Connects to url ("ws://…") sending this Origin header; throws std::runtime_error when the
  // handshake is refused (its status in the message).
  static std::unique_ptr<SocketClient> connect(const std::string& url, const std::string& origin);
  ~SocketClient();
  SocketClient(const SocketClient&) = delete;
  SocketClient& operator=(const SocketClient&) = delete;

  void send(const std::string& text);
  // The next text message, waiting on the loop for it; none once the socket has closed.
  std::optional<std::string> next();
  // Waits until the server has closed the socket; its close code.
  unsigned short waitClosed();
  bool open() const;
  unsigned short closeCode() const;

 private:
  SocketClient() = default;
  SoupSession* session_ = nullptr;
  SoupWebsocketConnection* connection_ = nullptr;
  std::deque<std::string> received_;
  bool closed_ = false;
};

}  // namespace web::testing
