/*
 * Starts programs as child processes, reads what they print and turns the output of X tools into
 * facts a test can check. Process is the base: it owns the child, the pipe from its standard
 * output and a temporary file with its error output. Runner, PrivateDisplay and capture are built
 * on it, and windowsOf in turn runs its tools through capture. Events are JSON lines taken from
 * the same pipe, so each line is read once, and a test has to ask for events in the order they are
 * printed.
 */
#include "tests/runner_harness.h"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "base/testing/build_paths.h"

extern char** environ;

namespace runner_test {
namespace {

// Starts from this process's own environment and applies the overrides in order, so the last entry
// for a name wins: "A=1" followed by "A=2" leaves A=2.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& overrides) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    // Only the first '=' separates, so "A=b=c" gives the name A and the value "b=c".
    auto eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& kv : overrides) {
    auto eq = kv.find('=');
    if (eq == std::string::npos)
      vars.erase(kv);  // a bare name removes the variable
    else
      vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  std::vector<std::string> out;
  for (const auto& [k, v] : vars) out.push_back(k + "=" + v);
  return out;
}

// The pointers refer to the strings in `v`, which must stay alive and unchanged while the result
// is in use. The closing null marks the end of the array for the spawn call.
std::vector<char*> cStrings(std::vector<std::string>& v) {
  std::vector<char*> out;
  for (auto& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::string capture(const std::vector<std::string>& argv, const std::string& display) {
  Process p(argv, {"DISPLAY=" + display});
  // The limit holds for each line, not for the whole run.
  std::string out;
  while (auto line = p.readLine(10s)) out += *line + "\n";
  p.wait(10s);
  return out;
}

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  int fds[2];
  // Close-on-exec keeps the pipe's own descriptors out of child processes; the copy made on
  // standard output below does not inherit the flag. A stray write end in another child would
  // delay the end of output.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  gchar* errName = nullptr;
  // Error output goes to a file rather than a second pipe, so nobody has to drain it and it can be
  // read at any time, also after the process has ended.
  int errFd = g_file_open_tmp("runner-stderr-XXXXXX", &errName, nullptr);
  errPath_ = errName ? errName : "";
  g_free(errName);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  if (errFd >= 0) posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  auto args = argv;
  auto envs = mergedEnvironment(env);
  auto cArgs = cStrings(args);
  auto cEnv = cStrings(envs);
  // The "p" variant searches PATH for a bare name such as "xdotool" and takes a name with a slash
  // as a path.
  int rc = posix_spawnp(&pid_, cArgs[0], &actions, nullptr, cArgs.data(), cEnv.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its write end, or reading would not see the end of output after the
  // child exits.
  close(fds[1]);
  if (errFd >= 0) close(errFd);
  out_ = fds[0];
  if (rc != 0) {
    pid_ = -1;
    // posix_spawnp returns the error number itself, so `rc` is used instead of errno.
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  }
}

// Signals first and then waits, so that the child is reaped and leaves no zombie. For a process
// already reaped, both calls return at once.
Process::~Process() {
  terminate();
  wait(10s);
  if (out_ >= 0) close(out_);
  if (!errPath_.empty()) unlink(errPath_.c_str());
}

void Process::terminate() {
  // Once reaped, the pid may belong to another process, so it is not signalled any more.
  if (pid_ > 0 && !reaped_) kill(pid_, SIGTERM);
}

std::optional<std::string> Process::readLine(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The buffer is checked before the clock, so a line already received is returned even when the
    // time is up. After reading "a\nb\nc", two calls return "a" and "b", and "c" stays until its
    // newline arrives.
    auto nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the top, where the deadline decides.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // The status is kept after the first success, so later calls answer from it; a second waitpid
  // for the same child would fail.
  while (!reaped_ && pid_ > 0) {
    pid_t r = waitpid(pid_, &status_, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
  if (!reaped_ || !WIFEXITED(status_)) return std::nullopt;
  return WEXITSTATUS(status_);
}

// Opens the file anew on each call, so it gives what has been written so far, also while the
// process runs.
std::string Process::stderrText() const {
  std::ifstream in(errPath_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

PrivateDisplay::PrivateDisplay() {
  // With -displayfd 1 the server picks a free display number and writes it to its standard output,
  // which is the pipe read below. The line "99" becomes the name ":99".
  server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0",
                                           "1920x1080x24", "-nolisten", "tcp"},
                  std::vector<std::string>{});
  auto line = server_->readLine(20s);
  if (!line || line->empty()) throw std::runtime_error("Xvfb did not start");
  name_ = ":" + *line;
}

PrivateDisplay::~PrivateDisplay() = default;

Runner::Runner(const std::vector<std::string>& arguments, const std::string& display,
               const std::vector<std::string>& extraEnv)
    : process_(
          [&] {
            std::vector<std::string> argv{base::testing::buildPath(RUNNER_PROGRAM)};
            argv.insert(argv.end(), arguments.begin(), arguments.end());
            return argv;
          }(),
          [&] {
            // The bare name removes an inherited launch configuration, so the runner starts as a
            // main window.
            std::vector<std::string> env{"DISPLAY=" + display, "OSKENDEL_WINDOW_ARGUMENTS"};
#ifdef EXAMPLE_APP_LIBRARY
            // Unless told otherwise, the runner loads the example app, which reports what the
            // runner hands it.
            env.push_back("OSKENDEL_APP_LIBRARY=" + base::testing::buildPath(EXAMPLE_APP_LIBRARY));
#endif
            // Added last so that a caller's value replaces the defaults above.
            env.insert(env.end(), extraEnv.begin(), extraEnv.end());
            return env;
          }()) {}

std::string sharedDisplay() {
  const char* d = std::getenv("DISPLAY");
  return d ? d : "";
}

std::optional<base::Json> eventOf(Process& process, const std::string& kind,
                                  std::chrono::milliseconds timeout) {
  // One deadline covers the whole search, and each read gets just the time that is left.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    auto line = process.readLine(left);
    if (!line) return std::nullopt;
    auto json = base::json::tryParse(*line);
    // Lines of another kind, and lines that are not JSON objects, are consumed here and cannot be
    // asked for later.
    if (json && json->is_object() && (*json)["event"] == kind) return json;
  }
}

std::optional<base::Json> Runner::event(const std::string& kind,
                                        std::chrono::milliseconds timeout) {
  return eventOf(process_, kind, timeout);
}

std::vector<WindowInfo> windowsOf(pid_t pid, const std::string& display, size_t atLeast,
                                  std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::vector<WindowInfo> out;
  // Looks at least once, even with a timeout of zero, and each round builds the list afresh so
  // that windows gone since the last look are not kept.
  do {
    out.clear();
    std::istringstream ids(
        capture({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, display));
    std::string id;
    while (ids >> id) {
      WindowInfo w;
      w.id = id;
      std::istringstream info(capture({"xwininfo", "-id", id}, display));
      std::string line;
      while (std::getline(info, line)) {
        // The match is case-sensitive, so the "Border width: " line of xwininfo does not overwrite
        // the width.
        if (auto p = line.find("Width: "); p != std::string::npos)
          w.width = std::stoi(line.substr(p + 7));
        if (auto p = line.find("Height: "); p != std::string::npos)
          w.height = std::stoi(line.substr(p + 8));
      }
      std::string name = capture({"xprop", "-id", id, "WM_NAME"}, display);
      // For `WM_NAME(STRING) = "Baltrune"`, q is 15 and the last quote is at 27, so 27 - 15 - 4 =
      // 8 characters are taken from position 19. Searching for the last quote keeps quotes inside
      // a title.
      if (auto q = name.find(" = \""); q != std::string::npos)
        w.wmName = name.substr(q + 4, name.rfind('"') - q - 4);
      // flags, functions, decorations, ...: decorations asked for and none wanted.
      std::string hints = capture({"xprop", "-id", id, "_MOTIF_WM_HINTS"}, display);
      // These values stand when the property is not set, and the window then counts as not
      // decorating itself.
      unsigned flags = 0, functions = 0, decorations = 1;
      if (auto q = hints.find(" = "); q != std::string::npos)
        std::sscanf(hints.c_str() + q + 3, "%x, %x, %x", &flags, &functions, &decorations);
      // Bit 2 of the flags says that the decorations field is meaningful. "0x2, 0x0, 0x0" gives
      // true, "0x2, 0x0, 0x1" gives false.
      w.clientDecorated = (flags & 2) && decorations == 0;
      out.push_back(w);
    }
    if (out.size() >= atLeast) break;
    std::this_thread::sleep_for(100ms);
  } while (std::chrono::steady_clock::now() < deadline);
  // When time runs out this may hold fewer than `atLeast` windows, so callers check the size
  // before indexing.
  return out;
}

const std::vector<std::string>& pluginOrder() {
  // Tests compare this with the reported list as a JSON array, so the order counts as well as the
  // names.
  static const std::vector<std::string> order{"app_links",     "multi_window",   "webview_window",
                                              "file_selector", "secure_storage", "printing",
                                              "url_launcher",  "window_to_front", "clipboard",
                                              "notifications"};
  return order;
}

}  // namespace runner_test
