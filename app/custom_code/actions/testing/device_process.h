// A simulated device running as a process of its own (sync_device_main.cc): started on a folder
// that holds its database and preferences, sent one command at a time, killed with SIGKILL at any
// moment and started again on the same folder.
#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>

#include "base/json.h"

namespace app::testing {

inline constexpr const char* kDevicePassword = "correct horse 1";
// Starts each answer line of a device process; other lines are its log.
inline constexpr const char* kDeviceAnswerMark = "@@device ";

struct DeviceSetup {
  std::string program;  // the sync_device executable
  std::string folder;
  std::string url;  // where the device reaches the backend
  std::string anonKey;
  std::string email;
  std::string organizationId;
  bool quiet = false;  // its log goes nowhere
};

class DeviceProcess {
 public:
  // Starts the device and waits until it is signed in.
  explicit DeviceProcess(DeviceSetup setup);
  ~DeviceProcess();
  DeviceProcess(const DeviceProcess&) = delete;
  DeviceProcess& operator=(const DeviceProcess&) = delete;

  // Sends a command and runs the main loop until its answer; none when the device died first.
  // An answer holding "error" is thrown.
  std::optional<base::Json> call(const base::Json& command);
  // SIGKILL, at once; safe inside a callback that runs while call() waits.
  void kill();
  // Starts it again on the same folder (after a kill).
  void restart();
  bool alive() const { return process_ != nullptr && !killed_; }
  // How the last process ended, once call() gave none: killed here, or its own signal or status.
  std::string ending();
  int starts() const { return starts_; }

 private:
  void start();
  void reap();
  std::optional<base::Json> readAnswer();

  DeviceSetup setup_;
  GSubprocess* process_ = nullptr;
  GDataInputStream* out_ = nullptr;
  bool killed_ = false;
  bool killedHere_ = false;
  int starts_ = 0;
};

}  // namespace app::testing
