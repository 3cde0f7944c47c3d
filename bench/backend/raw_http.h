// A minimal keep-alive HTTP/1.1 client over loopback TCP, so that the client's own cost in a
// backend bench stays as small as libpq's.
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace bench {

class RawHttp {
 public:
  explicit RawHttp(const std::string& url) {
    int port = std::atoi(url.substr(url.rfind(':') + 1).c_str());
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~RawHttp() { close(fd_); }
  RawHttp(const RawHttp&) = delete;
  RawHttp& operator=(const RawHttp&) = delete;

  // Sends a whole request (head and body) and returns the answer's status, with its body in
  // `body`; 0 when the connection failed.
  int get(const std::string& request, std::string& body) {
    if (!ok_ || write(fd_, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
      return 0;
    std::string buf;
    char chunk[65536];
    size_t headerEnd;
    while ((headerEnd = buf.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) return 0;
      buf.append(chunk, static_cast<size_t>(n));
    }
    auto cl = buf.find("Content-Length: ");
    size_t length = cl == std::string::npos || cl > headerEnd
                        ? 0
                        : std::strtoul(buf.c_str() + cl + 16, nullptr, 10);
    while (buf.size() < headerEnd + 4 + length) {
      ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) return 0;
      buf.append(chunk, static_cast<size_t>(n));
    }
    body = buf.substr(headerEnd + 4, length);
    return std::atoi(buf.c_str() + 9);
  }

 private:
  int fd_ = -1;
  bool ok_ = false;
};

}  // namespace bench
