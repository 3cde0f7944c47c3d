#include "backend/server/core/public_address.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace backend {
namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

std::string publicBaseUrl(const Request& r, const Settings& settings) {
  // Without a configured address the server is reached on a port picked at start: the Host header
  // names it. It is believed only for this machine or the configured host name, so that a forged
  // header cannot point handed-out links (and their codes) at someone else's server.
  static const std::regex kHost(R"(^([A-Za-z0-9.\-]+|\[[0-9A-Fa-f:.]+\])(:[0-9]{1,5})?$)");
  const std::string* host = r.header("host");
  std::smatch m;
  if (host && std::regex_match(*host, m, kHost)) {
    std::string name = lower(m[1].str());
    if (name == "127.0.0.1" || name == "localhost" || name == "[::1]" ||
        name == lower(settings.host)) {
      return "http://" + *host;
    }
  }
  return "http://" + (settings.host.empty() ? std::string("127.0.0.1") : settings.host) +
         (settings.port > 0 ? ":" + std::to_string(settings.port) : std::string());
}

}  // namespace backend
