// The delay proxy between plain sockets and between the HTTP client and a local server: a round
// trip takes at least twice the delay, a large transfer comes through whole and in order both ways,
// either side may end first, and TLS with the test authority works through it.
#include "platform/http/testing/delay_proxy.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "base/run_loop.h"
#include "platform/http/http_client.h"
#include "platform/http/testing/local_server.h"

namespace http::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A blocking TCP server on a thread of its own that hands its one connection to `serve`.
class OneConnectionServer {
 public:
  explicit OneConnectionServer(std::function<void(int fd)> serve) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(::listen(listener_, 1), 0);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, serve = std::move(serve)] {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      serve(fd);
      ::close(fd);
    });
  }
  ~OneConnectionServer() {
    wait();
    ::close(listener_);
  }
  // Until it has served its connection.
  void wait() {
    if (thread_.joinable()) thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

int connectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

void writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    ASSERT_GT(n, 0);
    done += static_cast<std::size_t>(n);
  }
}

// Exactly `count` bytes, or fewer when the other side ends first.
std::string readSome(int fd, std::size_t count) {
  std::string out;
  char buffer[64 * 1024];
  while (out.size() < count) {
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - out.size()));
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

std::string readToEnd(int fd) {
  return readSome(fd, std::string::npos);
}

TEST(DelayProxyTest, ARoundTripTakesAtLeastTwiceTheDelay) {
  OneConnectionServer backend([](int fd) {
    if (readSome(fd, 4) == "ping") writeAll(fd, "pong");
  });
  DelayProxy proxy(backend.url(), {.delay = 40ms});
  const int fd = connectTo(proxy.port());
  const auto start = Clock::now();
  writeAll(fd, "ping");
  EXPECT_EQ(readSome(fd, 4), "pong");
  EXPECT_GE(Clock::now() - start, 2 * proxy.delay());
  ::close(fd);
  EXPECT_EQ(proxy.connections(), 1);
}

// More than the proxy holds in one direction, echoed back while it is still being sent.
TEST(DelayProxyTest, ALargeTransferArrivesWholeAndInOrderBothWays) {
  std::string sent(20u << 20, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>((i * 7919) >> 8);
  OneConnectionServer backend([](int fd) {
    char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
      writeAll(fd, std::string(buffer, static_cast<std::size_t>(n)));
  });
  DelayProxy proxy(backend.url(), {.delay = 10ms});
  const int fd = connectTo(proxy.port());
  std::thread writer([&] {
    writeAll(fd, sent);
    ::shutdown(fd, SHUT_WR);
  });
  const std::string echoed = readToEnd(fd);
  writer.join();
  ::close(fd);
  EXPECT_EQ(echoed.size(), sent.size());
  EXPECT_TRUE(echoed == sent) << "the bytes came back changed or out of order";
}

// The side that ends first ends only its own direction: the other may still answer.
TEST(DelayProxyTest, EitherSideMayEndFirst) {
  {
    OneConnectionServer backend([](int fd) {
      EXPECT_EQ(readToEnd(fd), "last words");
      writeAll(fd, "heard");
    });
    DelayProxy proxy(backend.url(), {.delay = 5ms});
    const int fd = connectTo(proxy.port());
    writeAll(fd, "last words");
    ::shutdown(fd, SHUT_WR);
    EXPECT_EQ(readToEnd(fd), "heard") << "the client ended first";
    ::close(fd);
  }
  {
    OneConnectionServer backend([](int fd) {
      writeAll(fd, "bye");
      ::shutdown(fd, SHUT_WR);
      EXPECT_EQ(readToEnd(fd), "bye too");
    });
    DelayProxy proxy(backend.url(), {.delay = 5ms});
    const int fd = connectTo(proxy.port());
    EXPECT_EQ(readToEnd(fd), "bye") << "the backend ended first";
    writeAll(fd, "bye too");
    ::shutdown(fd, SHUT_WR);
    backend.wait();
    ::close(fd);
  }
}

// The HTTP client through the proxy: plain, one round trip for the request; TLS with the test
// authority, one more at least for the handshake.
TEST(DelayProxyTest, TheHttpClientGetsItsAnswerPlainAndOverTls) {
  LocalServer backend([](SoupServerMessage* msg, const std::string& path) {
    LocalServer::respond(msg, 200, "text/plain", "answer to " + path);
  });
  struct Case {
    bool tls;
    int leastDelays;
  } cases[] = {{false, 2}, {true, 4}};
  for (const Case& c : cases) {
    DelayProxy proxy(backend.url(), {.delay = 20ms, .tls = c.tls});
    ASSERT_TRUE(proxy.url().starts_with(c.tls ? "https://127.0.0.1:" : "http://127.0.0.1:"));
    HttpClient client;
    const auto start = Clock::now();
    const Response answer = base::runUntil(client.get(proxy.url("/x")));
    EXPECT_EQ(answer.status, 200) << c.tls;
    EXPECT_EQ(answer.body, "answer to /x") << c.tls;
    EXPECT_GE(Clock::now() - start, c.leastDelays * proxy.delay()) << c.tls;
  }
}

}  // namespace
}  // namespace http::testing
