// A TCP forwarder that plays a distant server: each byte a side sends reaches the other side a set
// delay after the forwarder took it in, in each direction, while the bytes behind it keep flowing
// (a line that is long, not narrow). It may speak TLS to the client with a certificate of the test
// authority, so that the TLS handshake pays its round trips too. It runs on a thread of its own, so
// its clock keeps going while the main loop is busy.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace http::testing {

class AuthorityTrust;

class DelayProxy {
 public:
  struct Options {
    // Each way: a round trip through the proxy takes at least twice this.
    std::chrono::milliseconds delay{25};
    // The client talks TLS to the proxy, which talks plain TCP to the backend. While such a proxy
    // lives, HTTP clients made trust the test authority (and only it).
    bool tls = false;
  };

  // backendUrl names the host and port forwarded to ("http://127.0.0.1:54321").
  explicit DelayProxy(const std::string& backendUrl);
  DelayProxy(const std::string& backendUrl, Options options);
  ~DelayProxy();  // drops the connections still open
  DelayProxy(const DelayProxy&) = delete;
  DelayProxy& operator=(const DelayProxy&) = delete;

  // The proxy's address, http or https as clients reach it, with path appended.
  std::string url(const std::string& path = "") const;
  int port() const { return port_; }
  std::chrono::milliseconds delay() const { return options_.delay; }
  // The connections clients have opened to it so far.
  int connections() const { return connections_.load(); }

  struct Net;

 private:
  Options options_;
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::unique_ptr<Net> net_;
  std::unique_ptr<AuthorityTrust> trust_;
  std::thread thread_;
};

}  // namespace http::testing
