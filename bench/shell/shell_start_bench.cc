// Process start to first frame: the runner showing the app's login page, the app signed in, the
// jobs page's first rows of 1,000 jobs and the gallery, against an empty GTK 3 window.
// The runner with the example app library (which shows nothing) tells the shell's own part, and
// the baseline program filled by hand with plain GTK widgets like the gallery's first screen tells
// what GTK's own widgets cost before any engine work; painted by hand on one drawing area beside
// one native field, what drawing the screen costs instead.
//
// Every program reports its first frame the same way: one line with "first-frame" written on the
// first "after-paint" of its top-level window's frame clock that shows its content (the jobs page
// reports "laid-out" for the frame that shows its list's first row). The programs
// are started in turn (the order rotating every round) so that a slow spell of the machine hits
// all of them alike, and each is summed up by its median.
//
// The signed-in start needs the local backend (scripts/bench starts one): the bench makes an
// owner of the demo organization, gives the organization 1,000 jobs, and signs the owner in once
// through the program's own keyring entry. The entry is put back before each signed-in start and
// taken away after it, so that the login page's starts stay signed out. The jobs page's start is
// also timed with the backend behind a forwarder that holds each direction's bytes 25 ms (a hosted
// backend 50 ms a round trip away), under its own address and so its own keyring entry.
#include <benchmark/benchmark.h>
#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/backend/supabase/session_storage.h"
#include "backend/server/core/db.h"
#include "backend/server/testing/test_backend.h"
#include "base/run_loop.h"
#include "base/testing/build_paths.h"
#include "bench/bench_ratio.h"
#include "platform/http/testing/delay_proxy.h"
#include "platform/supabase/supabase_client.h"
#include "plugins/secure_storage/testing/keyring.h"

namespace {

struct Program {
  std::string name;
  std::vector<const char*> argv;
  // For the runner: the app library it runs. It proves that the library ran by its "started"
  // line before the first frame.
  const char* appLibrary = nullptr;
  // Extra environment, "NAME=value".
  std::vector<std::string> env;
  // Run around each start, outside the timing.
  std::function<void()> before, after;
  // The event that ends the timing.
  const char* event = "first-frame";
  std::vector<double> samples;
  std::size_t reported = 0;
};

constexpr const char* kDemoOrganization = "00000000-0000-4000-8000-00000000d001";
constexpr int kSeededJobs = 1000;

std::string randomHex(int bytes) {
  std::random_device random;
  std::string out;
  for (int i = 0; i < bytes; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", random() & 0xff);
    out += pair;
  }
  return out;
}

// A new owner of the demo organization (made as scripts/local-backend seed makes it), which gets
// its 1,000 jobs once; the owner's session as the program keeps it, under the program's entry.
struct SignedIn {
  std::string key;
  std::string session;
};

std::optional<SignedIn> signedInOwner() {
  auto env = backend::testing::BackendEnv::fromEnvironment();
  const char* url = std::getenv("BALTRUNE_BACKEND_URL");
  if (!env || !url) return std::nullopt;
  backend::Db db(env->databaseUrl);
  std::ifstream seed(base::testing::sourceDir() +
                     "/backend/schema/seed/0001_demo_organization.sql");
  db.exec(std::string(std::istreambuf_iterator<char>(seed), {}));

  auto client = supabase::SupabaseClient::create(url, env->anonKey);
  const std::string email = "shell-bench-" + randomHex(6) + "@baltrune.local";
  auto made = base::runUntil(client->auth().signUp(email, randomHex(16)));
  client->dispose();
  if (!made.session) throw std::runtime_error("the backend did not sign the new owner in");
  db.exec(
      "insert into public.organization_members (organization_id, user_id, role) "
      "values ($1, $2, 'owner') on conflict (organization_id, user_id) do nothing",
      {kDemoOrganization, made.session->user.id});
  db.exec(
      "update public.organizations set onboarding_completed_at = now() "
      "where id = $1 and onboarding_completed_at is null",
      {kDemoOrganization});
  db.exec(
      "insert into public.jobs (organization_id, job_id, title, status, scheduled_date) "
      "select $1, 'SHELL-' || g, 'Job ' || g, 'open', now() + g * interval '1 hour' "
      "from generate_series(1, " +
          std::to_string(kSeededJobs) +
          ") g where not exists (select 1 from public.jobs j "
          "where j.organization_id = $1 and j.job_id = 'SHELL-' || g)",
      {kDemoOrganization});
  return SignedIn{app::sessionStorageKey(url), made.session->toJson().dump()};
}

// Starts the program, waits for the line that reports its event (none after `patience`), then
// ends it.
std::optional<double> secondsToEvent(const Program& program, std::chrono::seconds patience) {
  if (program.before) program.before();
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
  // The read gives up when the program has not reported in time.
  GCancellable* gaveUp = g_cancellable_new();
  std::mutex mutex;
  std::condition_variable reported;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!reported.wait_for(lock, patience, [&] { return done; })) g_cancellable_cancel(gaveUp);
  });
  bool started = !program.appLibrary;
  bool seen = false;
  const std::string awaited = std::string("\"") + program.event + "\"";
  while (gchar* line = g_data_input_stream_read_line(out, nullptr, gaveUp, nullptr)) {
    std::string text(line);
    g_free(line);
    if (text.find("\"started\"") != std::string::npos) started = true;
    if (text.find(awaited) != std::string::npos) {
      seen = true;
      break;
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  reported.notify_one();
  watchdog.join();
  g_object_unref(gaveUp);
  g_subprocess_force_exit(proc);
  g_subprocess_wait(proc, nullptr, nullptr);
  g_object_unref(out);
  g_object_unref(proc);
  if (program.after) program.after();
  if (!seen || !started) {
    std::fprintf(stderr, "%s ended or waited %llds before %s\n", program.name.c_str(),
                 static_cast<long long>(patience.count()),
                 started ? program.event : "its app library started");
    return std::nullopt;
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
  // The app signed in, to its first page (the owner's home page), and through a link to the jobs
  // page (as a desktop opens "baltrune://jobs") until the page's list has laid out its first row
  // of the 1,000 jobs. Their own data folder, kept from one start to the next as on a desktop:
  // the first, untimed starts fill its local database.
  std::optional<SignedIn> owner = signedInOwner();
  const std::string dataHome =
      std::filesystem::temp_directory_path() / ("shell_start_bench_" + randomHex(4));
  struct RemovedAtEnd {
    std::string dir;
    ~RemovedAtEnd() {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  } removed{dataHome};
  // Its own data folder and keyring entry; the session it was given back is the next start's.
  auto signedInAt = [&owner, runner, &appPath](const std::string& backendUrl,
                                                const std::string& data) {
    const std::string key = app::sessionStorageKey(backendUrl);
    return Program{
        .argv = {runner},
        .appLibrary = appPath.c_str(),
        .env = {"BALTRUNE_REPORT_FIRST_FRAME=1", "BALTRUNE_BACKEND_URL=" + backendUrl,
                "XDG_DATA_HOME=" + data, "XDG_CACHE_HOME=" + data + "/cache"},
        .before = [&owner, key] { secure_storage::testing::writeEntry(key, owner->session); },
        .after =
            [&owner, key] {
              // A start may have refreshed the session: the next one takes the new tokens.
              if (auto latest = secure_storage::testing::readEntry(key)) owner->session = *latest;
              secure_storage::testing::removeEntry(key);
            }};
  };
  auto toJobs = [](Program program, std::string name) {
    program.name = std::move(name);
    program.argv.push_back("baltrune://jobs");
    program.env.push_back("BALTRUNE_REPORT_LAID_OUT=job-row-0");
    program.event = "laid-out";
    return program;
  };
  std::optional<http::testing::DelayProxy> distant;
  if (owner) {
    const std::string backendUrl = std::getenv("BALTRUNE_BACKEND_URL");
    Program signedIn = signedInAt(backendUrl, dataHome);
    Program home = signedIn;
    home.name = "RunnerAppSignedInFirstFrame";
    programs.push_back(std::move(home));
    programs.push_back(toJobs(std::move(signedIn), "RunnerAppSignedInJobsFirstRows"));
    distant.emplace(backendUrl);
    programs.push_back(toJobs(signedInAt(distant->url(), dataHome + "/distant"),
                              "RunnerAppSignedInJobsFirstRowsBehindProxy"));
  } else {
    std::fprintf(stderr, "no local backend (BALTRUNE_BACKEND_URL): no signed-in start\n");
  }
  // One untimed start of each first: the session's helper services (accessibility bus, keyring)
  // start with the first program that asks for them, and the file cache fills. The jobs page's
  // first visit shows the local database as it is and pulls the jobs meanwhile, so its rows show
  // from the second start on.
  using namespace std::chrono_literals;
  for (const auto& p : programs) {
    int tries = 1;
    while (!secondsToEvent(p, 30s))
      if (++tries > 3) return 1;
  }
  for (int round = 0; round < rounds; ++round)
    for (std::size_t k = 0; k < programs.size(); ++k) {
      Program& p = programs[(round + k) % programs.size()];
      auto seconds = secondsToEvent(p, 60s);
      if (!seconds) return 1;
      p.samples.push_back(*seconds);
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
  std::vector<const char*> appStarts = {"RunnerAppLoginFirstFrame"};
  if (owner) appStarts.push_back("RunnerAppSignedInFirstFrame");
  // The app's own start against a window that loads and draws nothing of it.
  for (const char* subject : appStarts)
    for (const char* baseline : {"EmptyGtkWindowFirstFrame", "EmptyGtkApplicationFirstFrame"}) {
      bench::Ratio start = bench::forInformation(
          subject, baseline,
          "the app library, its session and its first page against an empty window; " + note);
      start.median = true;
      ratios.push_back(std::move(start));
    }
  if (owner)
    ratios.push_back({.subject = "RunnerAppSignedInJobsFirstRows",
                      .baseline = "EmptyGtkApplicationFirstFrame",
                      .median = true,
                      .note = "the keyring, the database, the session's restore and 1,000 jobs "
                              "against an empty window; " +
                              note,
                      .informational = true});
  if (owner)
    ratios.push_back({.subject = "RunnerAppSignedInJobsFirstRowsBehindProxy",
                      .baseline = "EmptyGtkApplicationFirstFrame",
                      .goal = 2.0,
                      .median = true,
                      .note = "the jobs page's first rows with the backend 50 ms a round trip "
                              "away; " +
                              note});
  // Kept for their figures: start-up's goals are taken with the backend behind the delay proxy.
  // The gallery fills its window with widgets, and the two hand-made
  // programs are references to read the others by.
  const std::pair<const char*, std::string> figuresOnly[] = {
      {"RunnerGalleryFirstFrame", "a screen full of widgets against an empty window; "},
      {"RunnerBareFirstFrame", "the runner with a bare app, a reference for the app's start; "},
      {"NativeWidgetsFirstFrame", "plain GTK widgets, a reference, not our start; "},
      {"DrawnScreenFirstFrame", "a screen drawn by hand, a reference, not our start; "}};
  for (const auto& [subject, why] : figuresOnly)
    for (const char* baseline : {"EmptyGtkWindowFirstFrame", "EmptyGtkApplicationFirstFrame"}) {
      bench::Ratio figure = bench::forInformation(subject, baseline, why + note);
      figure.median = true;
      ratios.push_back(std::move(figure));
    }
  return bench::runAndReport(ratios);
}
