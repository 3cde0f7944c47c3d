// The name (SSID) of the Wi-Fi network the machine is on, read from NetworkManager over D-Bus.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"

namespace net {

class WifiNameReader {
 public:
  virtual ~WifiNameReader() = default;
  // None when no Wi-Fi network is active; raises when the name cannot be read at all.
  virtual base::Future<std::optional<std::string>> currentSsid() = 0;
};

// Asks NetworkManager on the system bus: the active access point of the first Wi-Fi device that
// has one.
class NetworkManagerWifiReader : public WifiNameReader {
 public:
  base::Future<std::optional<std::string>> currentSsid() override;
};

// An SSID is raw bytes; shown as UTF-8 with invalid bytes replaced.
std::string ssidFromBytes(const std::vector<std::uint8_t>& bytes);

}  // namespace net
