// Process start to first frame: the runner showing the app's login page and the gallery, against
// an empty GTK 3 window.
// The runner with the example app library (which shows nothing) tells the shell's own part, and
// the baseline program filled by hand with plain GTK widgets like the gallery's first screen tells
// what GTK's own widgets cost before any engine work; painted by hand on one drawing area beside
// one native field, what drawing the screen costs instead.
//
// Every program reports its first frame the same way: one line with "first-frame" written on the
// first "after-paint" of its top-level window's frame clock that shows its content. The programs
// are started in turn (the order rotating every round) so that a slow spell of the machine hits
// all of them alike, and each is summed up by its median.
#include <benchmark/benchmark.h>
#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/testing/build_paths.h"
#include "bench/bench_ratio.h"

namespace {

struct Program {
  std::string name;
  std::vector<const char*> argv;
  // For the runner: the app library it runs. It proves that the library ran by its "started"
  // line before the first frame.
  const char* appLibrary = nullptr;
  // Extra environment, "NAME=value".
  std::vector<std::string> env;
  std::vector<double> samples;
  std::size_t reported = 0;
};

// Starts the program, waits for the line that reports its first frame, then ends it.
double secondsToFirstFrame(const Program& program) {
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE);
  if (program.appLibrary)
    g_subprocess_launcher_setenv(launcher, "OSKENDEL_APP_LIBRARY", program.appLibrary, TRUE);
  for (const std::string& kv : program.env) {
    const auto eq = kv.find('=');
    g_subprocess_launcher_setenv(launcher, kv.substr(0, eq).c_str(), kv.c_str() + eq + 1, TRUE);
  }
  // The same display for every program, whatever else the session offers.
  g_subprocess_launcher_setenv(launcher, "GDK_BACKEND", "x11", TRUE);
  std::vector<const char*> argv = program.argv;
  argv.push_back(nullptr);

  auto start = std::chrono::steady_clock::now();
  GError* error = nullptr;
  GSubprocess* proc = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
  g_object_unref(launcher);
  if (!proc) {
    std::fprintf(stderr, "cannot start %s: %s\n", argv[0], error->message);
    std::exit(1);
  }
  GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(proc));
  bool started = !program.appLibrary;
  bool seen = false;
  while (gchar* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr)) {
    std::string text(line);
    g_free(line);
    if (text.find("\"started\"") != std::string::npos) started = true;
    if (text.find("\"first-frame\"") != std::string::npos) {
      seen = true;
      break;
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  g_subprocess_force_exit(proc);
  g_subprocess_wait(proc, nullptr, nullptr);
  g_object_unref(out);
  g_object_unref(proc);
  if (!seen || !started) {
    std::fprintf(stderr, "%s ended before %s\n", program.name.c_str(),
                 started ? "its first frame" : "its app library started");
    std::exit(1);
  }
  return seconds;
}

int roundsFrom(int& argc, char** argv) {
  int rounds = 41;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--rounds=", 9) != 0) continue;
    rounds = std::max(1, std::atoi(argv[i] + 9));
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
    break;
  }
  return rounds;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "shell_start_bench needs an X display (DISPLAY)\n");
    return 1;
  }
  int rounds = roundsFrom(argc, argv);
  benchmark::Initialize(&argc, argv);

  using base::testing::buildPath;
  const std::string runnerPath = buildPath(RUNNER_PROGRAM);
  const std::string galleryPath = buildPath(GALLERY_LIBRARY);
  const std::string appPath = buildPath(APP_LIBRARY);
  const std::string examplePath = buildPath(EXAMPLE_APP_LIBRARY);
  const std::string emptyWindowPath = buildPath(EMPTY_WINDOW_PROGRAM);
  const char* runner = runnerPath.c_str();
  const char* gallery = galleryPath.c_str();
  const char* emptyWindow = emptyWindowPath.c_str();
  std::vector<Program> programs = {
      {"RunnerGalleryFirstFrame", {runner}, gallery},
      // The app itself, to its first page: the login page of a signed-out user.
      {"RunnerAppLoginFirstFrame", {runner}, appPath.c_str(), {"BALTRUNE_REPORT_FIRST_FRAME=1"}},
      {"RunnerBareFirstFrame", {runner}, examplePath.c_str()},
      {"EmptyGtkWindowFirstFrame", {emptyWindow}},
      // The runner is a GtkApplication: this shows what the application object costs by itself.
      {"EmptyGtkApplicationFirstFrame", {emptyWindow, "--application"}},
      {"NativeWidgetsFirstFrame", {emptyWindow, "--native-widgets", "--application"}},
      {"DrawnScreenFirstFrame", {emptyWindow, "--drawn", "--application"}},
  };
  // One untimed start of each first: the session's helper services (accessibility bus, keyring)
  // start with the first program that asks for them, and the file cache fills.
  for (const auto& p : programs) secondsToFirstFrame(p);
  for (int round = 0; round < rounds; ++round)
    for (std::size_t k = 0; k < programs.size(); ++k) {
      Program& p = programs[(round + k) % programs.size()];
      p.samples.push_back(secondsToFirstFrame(p));
    }

  for (auto& p : programs) {
    benchmark::RegisterBenchmark(
        p.name.c_str(),
        [&p](benchmark::State& state) {
          for (auto _ : state) state.SetIterationTime(p.samples[p.reported++ % p.samples.size()]);
        })
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(rounds)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
  }
  std::vector<bench::Ratio> ratios;
  const std::string note = "medians of " + std::to_string(rounds) + " interleaved starts";
  for (const char* baseline : {"EmptyGtkWindowFirstFrame", "EmptyGtkApplicationFirstFrame"})
    ratios.push_back({.subject = "RunnerAppLoginFirstFrame", .baseline = baseline, .goal = 3.0,
                      .median = true, .note = note});
  for (const char* subject : {"RunnerGalleryFirstFrame",
                              "RunnerBareFirstFrame",
                              "NativeWidgetsFirstFrame", "DrawnScreenFirstFrame"})
    for (const char* baseline : {"EmptyGtkWindowFirstFrame", "EmptyGtkApplicationFirstFrame"})
      ratios.push_back(
          {.subject = subject, .baseline = baseline, .goal = 1.3, .median = true, .note = note});
  return bench::runAndReport(ratios);
}
