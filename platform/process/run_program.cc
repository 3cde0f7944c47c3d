#include "platform/process/run_program.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>

namespace process {
namespace {

// Keeps no more of a chatty program's standard error than a message needs.
constexpr std::size_t kMaxStandardError = 64 * 1024;

struct Run {
  base::Completer<ProgramResult> done;
  int errFd = -1;
  guint errWatch = 0;
  std::string err;
};

// Reads what is there now; false once the pipe is closed or broken.
bool drain(Run& run) {
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(run.errFd, buf, sizeof buf);
    if (n > 0) {
      const std::size_t room = kMaxStandardError - std::min(kMaxStandardError, run.err.size());
      run.err.append(buf, std::min(room, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
  }
}

gboolean onStandardError(gint, GIOCondition, gpointer data) {
  auto* run = static_cast<Run*>(data);
  if (drain(*run)) return G_SOURCE_CONTINUE;
  run->errWatch = 0;
  return G_SOURCE_REMOVE;
}

void onExit(GPid pid, gint status, gpointer data) {
  std::unique_ptr<Run> run(static_cast<Run*>(data));
  g_spawn_close_pid(pid);
  // A program it started in the background may hold the pipe open; what is written by now is
  // all that belongs to this run.
  drain(*run);
  if (run->errWatch) g_source_remove(run->errWatch);
  ::close(run->errFd);
  ProgramResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.standardError = std::move(run->err);
  run->done.complete(std::move(result));
}

}  // namespace

base::Future<ProgramResult> runProgram(std::vector<std::string> argv) {
  if (argv.empty()) throw std::invalid_argument("runProgram: no program");
  std::vector<gchar*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  auto run = std::make_unique<Run>();
  auto future = run->done.future();
  GPid pid = 0;
  GError* error = nullptr;
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                              G_SPAWN_STDOUT_TO_DEV_NULL);
  if (!g_spawn_async_with_pipes(nullptr, args.data(), nullptr, flags, nullptr, nullptr, &pid,
                                nullptr, nullptr, &run->errFd, &error)) {
    std::string message = error->message;
    g_error_free(error);
    run->done.completeError(std::make_exception_ptr(std::runtime_error(message)));
    return future;
  }
  g_unix_set_fd_nonblocking(run->errFd, TRUE, nullptr);
  Run* raw = run.release();
  raw->errWatch = g_unix_fd_add(
      raw->errFd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onStandardError, raw);
  g_child_watch_add(pid, onExit, raw);
  return future;
}

}  // namespace process
