// What the local workspace needs from the device's key-value preferences, so that it can sit in
// front of whichever store the app installs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/future.h"

namespace app {

class LocalPreferences {
 public:
  virtual ~LocalPreferences() = default;
  // Absent gives nullopt; a failing read raises.
  virtual base::Future<std::optional<std::string>> getString(const std::string& key) = 0;
  virtual base::Future<void> setString(const std::string& key, const std::string& value) = 0;
  virtual base::Future<void> remove(const std::string& key) = 0;
};

// Where the workspace sends its log lines (level "info" or "warn", tag, message, error text).
using WorkspaceLogSink = std::function<void(const std::string& level, const std::string& tag,
                                            const std::string& message, const std::string& error)>;

}  // namespace app
