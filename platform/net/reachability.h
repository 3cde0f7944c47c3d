// Whether the machine can reach the internet, as the desktop's network monitor sees it, and each
// change of that answer.
#pragma once

#include <memory>

#include "base/future.h"
#include "base/stream.h"

typedef struct _GNetworkMonitor GNetworkMonitor;

namespace net {

class ReachabilityChecker {
 public:
  virtual ~ReachabilityChecker() = default;
  virtual base::Future<bool> hasConnection() = 0;
  // The new answer each time it changes (not every time the routes do).
  virtual base::Stream<bool> onStatusChange() = 0;
};

// GIO's network monitor: connected while a network is available with full connectivity.
class NetworkMonitorReachability : public ReachabilityChecker {
 public:
  // GIO's default monitor unless another is given.
  explicit NetworkMonitorReachability(GNetworkMonitor* monitor = nullptr);
  ~NetworkMonitorReachability() override;

  base::Future<bool> hasConnection() override;
  base::Stream<bool> onStatusChange() override;

 private:
  struct Watch;
  std::unique_ptr<Watch> watch_;
};

}  // namespace net
