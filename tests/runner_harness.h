// Starting the runner and looking at its windows with the X server's own tools.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace runner_test {

using namespace std::chrono_literals;

// Runs a command to its end; gives its standard output (empty when it failed).
std::string capture(const std::vector<std::string>& argv, const std::string& display);

// A process with its standard output read line by line.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env);
  ~Process();  // ends it if it still runs
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // The next line, or nullopt when the time is up or the output ended.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout);
  // Waits for the process to end; its exit status, or nullopt when it did not end in time or was
  // ended by a signal.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  std::string stderrText() const;
  void terminate();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string errPath_;
  std::string buffer_;
  bool reaped_ = false;
  int status_ = 0;
};

// An X server of the test's own, on a free display.
class PrivateDisplay {
 public:
  PrivateDisplay();
  ~PrivateDisplay();
  const std::string& name() const { return name_; }

 private:
  std::optional<Process> server_;
  std::string name_;
};

// The X display the gui tests share ($DISPLAY); empty when there is none.
std::string sharedDisplay();

// The next JSON line of `process` whose "event" is `kind`.
std::optional<base::Json> eventOf(Process& process, const std::string& kind,
                                  std::chrono::milliseconds timeout = 30s);

// The runner with the example app library; events are the JSON lines the app prints.
class Runner {
 public:
  Runner(const std::vector<std::string>& arguments, const std::string& display,
         const std::vector<std::string>& extraEnv = {});
  // The next event of the given kind (from any process writing to this output).
  std::optional<base::Json> event(const std::string& kind, std::chrono::milliseconds timeout = 30s);
  Process& process() { return process_; }

 private:
  Process process_;
};

struct WindowInfo {
  std::string id;
  int width = 0;
  int height = 0;
  std::string wmName;    // WM_NAME, empty when unset
  bool clientDecorated;  // the window asks the window manager for no decorations
};

// The mapped top-level windows of a process, waiting up to timeout for at least `atLeast`.
std::vector<WindowInfo> windowsOf(pid_t pid, const std::string& display, size_t atLeast = 1,
                                  std::chrono::milliseconds timeout = 10s);

const std::vector<std::string>& pluginOrder();

}  // namespace runner_test
