/*
 * Starts a child process with piped stdin and stdout, writes it one JSON command per line and
 * reads its output until a line carries the answer mark. Both start() and call() wait in
 * readAnswer(), which keeps the default GLib main loop running, so callbacks served by that loop,
 * kill() among them, can run during the wait. killed_ only marks the process as unusable; process_
 * and out_ stay owned until reap(), which restart() and the destructor call.
 */
#include "app/custom_code/actions/testing/device_process.h"

#include <csignal>
#include <stdexcept>
#include <vector>

namespace app::testing {

namespace {

struct LineRead {
  bool done = false;
  char* line = nullptr;
};

// Finishes the read begun by readAnswer(), whose stack holds the LineRead. That is sound because
// readAnswer() does not leave its loop before done is set.
void lineRead(GObject* source, GAsyncResult* result, gpointer data) {
  auto* r = static_cast<LineRead*>(data);
  r->line =
      g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, nullptr, nullptr);
  r->done = true;
}

}  // namespace

DeviceProcess::DeviceProcess(DeviceSetup setup) : setup_(std::move(setup)) {
  // A write to a device that was just killed must fail, not end this process.
  std::signal(SIGPIPE, SIG_IGN);
  start();
}

DeviceProcess::~DeviceProcess() {
  if (alive()) {
    try {
      call({{"op", "quit"}});
    } catch (...) {
    }
  }
  if (process_) {
    g_subprocess_force_exit(process_);
    reap();
  }
}

void DeviceProcess::start() {
  // The pointers borrow from setup_, which outlives the call. Their order is the child's argument
  // order, and the nullptr ends the list.
  std::vector<const char*> argv = {setup_.program.c_str(),
                                   setup_.folder.c_str(),
                                   setup_.url.c_str(),
                                   setup_.anonKey.c_str(),
                                   setup_.email.c_str(),
                                   setup_.organizationId.c_str(),
                                   nullptr};
  int flags = G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE;
  if (setup_.quiet) flags |= G_SUBPROCESS_FLAGS_STDERR_SILENCE;
  GError* error = nullptr;
  process_ = g_subprocess_newv(argv.data(), static_cast<GSubprocessFlags>(flags), &error);
  if (!process_) {
    std::string text = error->message;
    g_error_free(error);
    throw std::runtime_error("cannot start " + setup_.program + ": " + text);
  }
  out_ = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_));
  killed_ = false;
  killedHere_ = false;
  ++starts_;
  // The first answer is {"ready": true} once the device is signed in; an "error" answer ends up in
  // the exception's text.
  auto ready = readAnswer();
  if (!ready || !ready->contains("ready"))
    throw std::runtime_error("device in " + setup_.folder + " did not start" +
                             (ready ? ": " + ready->dump() : std::string()));
}

void DeviceProcess::reap() {
  g_subprocess_wait(process_, nullptr, nullptr);
  g_clear_object(&out_);
  g_clear_object(&process_);
}

void DeviceProcess::kill() {
  if (!process_ || killed_) return;
  // process_ and out_ are kept, as readAnswer() may be reading from out_ right now; it then sees
  // the end of the output and gives none.
  g_subprocess_force_exit(process_);
  killed_ = true;
  killedHere_ = true;
}

std::string DeviceProcess::ending() {
  if (!process_) return "not running";
  if (killedHere_) return "killed by the simulation";
  // Blocks until the child has ended, because its signal and status can be read only after that.
  if (!g_subprocess_wait(process_, nullptr, nullptr)) return "still running";
  if (g_subprocess_get_if_signaled(process_))
    return "ended by signal " + std::to_string(g_subprocess_get_term_sig(process_));
  return "exited with status " + std::to_string(g_subprocess_get_exit_status(process_));
}

void DeviceProcess::restart() {
  if (process_) {
    g_subprocess_force_exit(process_);
    reap();
  }
  start();
}

std::optional<base::Json> DeviceProcess::readAnswer() {
  const std::string mark = kDeviceAnswerMark;
  while (true) {
    LineRead r;
    g_data_input_stream_read_line_async(out_, G_PRIORITY_DEFAULT, nullptr, &lineRead, &r);
    while (!r.done) g_main_context_iteration(nullptr, TRUE);
    // Null stands for the end of the output and for a failed read alike, since the finish call
    // passes no error on.
    if (!r.line) return std::nullopt;  // the device is gone
    std::string line = r.line;
    g_free(r.line);
    if (line.rfind(mark, 0) == 0) return base::Json::parse(line.substr(mark.size()));
  }
}

std::optional<base::Json> DeviceProcess::call(const base::Json& command) {
  if (!alive()) return std::nullopt;
  const std::string line = command.dump() + "\n";
  GOutputStream* in = g_subprocess_get_stdin_pipe(process_);
  if (!g_output_stream_write_all(in, line.data(), line.size(), nullptr, nullptr, nullptr) ||
      !g_output_stream_flush(in, nullptr, nullptr)) {
    // killedHere_ stays false, so ending() reports the process's own signal or status.
    killed_ = true;
    return std::nullopt;
  }
  auto answer = readAnswer();
  if (!answer) {
    killed_ = true;
    return std::nullopt;
  }
  if (answer->contains("error"))
    throw std::runtime_error("device: " + (*answer)["error"].get<std::string>());
  return answer;
}

}  // namespace app::testing
