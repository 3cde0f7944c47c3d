/*
 * Starts the Python client as a child process and collects what it prints while this process goes
 * on answering it. One loop alternates between turning the main loop, emptying both pipes and
 * checking whether the child has ended. The collected text is split into JSON lines only after
 * that, and AtspiRun::step looks answers up in them by number.
 */
#include "engine/render_gtk/testing/atspi.h"

#include <fcntl.h>
#include <signal.h>
#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/testing/build_paths.h"

namespace ui::testing {

namespace {

void drain(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    // Stops at end of file and also when a non-blocking pipe is empty for now, so it can be called
    // again later.
    if (n <= 0) return;
    into.append(buffer, std::size_t(n));
  }
}

}  // namespace

base::Json AtspiRun::step(int i) const {
  for (const auto& line : lines)
    if (line.contains("step") && line["step"] == i) return line;
  return nullptr;
}

AtspiRun runAtspiClient(const base::Json& steps, const std::function<void()>& turn,
                        std::chrono::seconds timeout) {
  AtspiRun run;
  // The system's own interpreter: it has the AT-SPI bindings.
  const std::string script = base::testing::sourcePath("engine/render_gtk/testing/atspi_client.py");
  const std::string pid = std::to_string(getpid());
  const std::string json = steps.dump();
  const gchar* argv[] = {"/usr/bin/python3", script.c_str(), pid.c_str(), json.c_str(), nullptr};
  GPid child = 0;
  gint out = -1, err = -1;
  GError* error = nullptr;
  // Without DO_NOT_REAP_CHILD, GLib would reap the child itself and waitpid below could not get
  // its status.
  if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr,
                                GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, &child,
                                nullptr, &out, &err, &error)) {
    run.errors = error->message;
    g_error_free(error);
    return run;
  }
  // A blocking read would stop the main loop while the client waits for this process to answer,
  // and neither would get further.
  fcntl(out, F_SETFL, fcntl(out, F_GETFL) | O_NONBLOCK);
  fcntl(err, F_SETFL, fcntl(err, F_GETFL) | O_NONBLOCK);
  std::string text;
  const gint64 deadline = g_get_monotonic_time() + gint64(timeout.count()) * G_USEC_PER_SEC;
  int status = 0;
  bool ended = false;
  // The deadline is checked only between turns, so turn must return. Draining here keeps the
  // client from stalling on a full pipe.
  while (!ended && g_get_monotonic_time() < deadline) {
    turn();
    drain(out, text);
    drain(err, run.errors);
    ended = waitpid(child, &status, WNOHANG) == child;
  }
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  } else {
    // A client ended by a signal has no exit code and also gives -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Picks up what was written between the last drain and the child's end.
  drain(out, text);
  drain(err, run.errors);
  close(out);
  close(err);
  g_spawn_close_pid(child);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // The last line may lack its newline; blank lines are skipped.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty()) run.lines.push_back(base::Json::parse(line, nullptr, false));
    at = end + 1;
  }
  return run;
}

}  // namespace ui::testing
