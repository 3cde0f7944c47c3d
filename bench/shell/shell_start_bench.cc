// Process start to first frame: the runner with the example app against an empty GTK 3 window.
#include <benchmark/benchmark.h>
#include <gio/gio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_ratio.h"

namespace {

// Starts program, waits for the line that reports its first frame, then ends it.
double secondsToFirstFrame(const char* program, const char* argument = nullptr) {
  auto start = std::chrono::steady_clock::now();
  GError* error = nullptr;
  GSubprocess* proc =
      g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, program, argument, nullptr);
  if (!proc) {
    std::fprintf(stderr, "cannot start %s: %s\n", program, error->message);
    std::exit(1);
  }
  GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(proc));
  bool seen = false;
  while (gchar* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr)) {
    seen = std::string(line).find("\"first-frame\"") != std::string::npos;
    g_free(line);
    if (seen) break;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  g_subprocess_force_exit(proc);
  g_subprocess_wait(proc, nullptr, nullptr);
  g_object_unref(out);
  g_object_unref(proc);
  if (!seen) {
    std::fprintf(stderr, "%s ended before its first frame\n", program);
    std::exit(1);
  }
  return seconds;
}

void BM_RunnerFirstFrame(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(secondsToFirstFrame(RUNNER_PROGRAM));
}
BENCHMARK(BM_RunnerFirstFrame)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

void BM_EmptyGtkWindowFirstFrame(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(secondsToFirstFrame(EMPTY_WINDOW_PROGRAM));
}
BENCHMARK(BM_EmptyGtkWindowFirstFrame)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

// The same window through a GtkApplication, which the runner is; shows what registering the
// application on the session bus costs by itself.
void BM_EmptyGtkApplicationFirstFrame(benchmark::State& state) {
  for (auto _ : state)
    state.SetIterationTime(secondsToFirstFrame(EMPTY_WINDOW_PROGRAM, "--application"));
}
BENCHMARK(BM_EmptyGtkApplicationFirstFrame)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "shell_start_bench needs an X display (DISPLAY)\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  // One untimed start of each first: the session's helper services (accessibility bus, keyring)
  // start with the first program that asks for them, and that program is not the one measured.
  secondsToFirstFrame(RUNNER_PROGRAM);
  secondsToFirstFrame(EMPTY_WINDOW_PROGRAM);
  secondsToFirstFrame(EMPTY_WINDOW_PROGRAM, "--application");
  return bench::runAndReport({{"BM_RunnerFirstFrame/iterations:15/manual_time",
                               "BM_EmptyGtkWindowFirstFrame/iterations:15/manual_time", 1.3},
                              {"BM_RunnerFirstFrame/iterations:15/manual_time",
                               "BM_EmptyGtkApplicationFirstFrame/iterations:15/manual_time", 1.3}});
}
