// Numbering one photo upload on a job that already has 5,000 photos (the service reads their names
// from the backend and finds the highest number) against one raw libpq read of the same names, in
// the same run. The store takes the upload and keeps nothing, so every round numbers over the same
// rows. Needs the local backend's BALTRUNE_* variables (scripts/local-backend start prints them).
#include <benchmark/benchmark.h>
#include <glib.h>
#include <libpq-fe.h>

#include <cstdio>
#include <optional>
#include <string>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/photos/job_attachment_service.h"
#include "app/services/photos/photo_provider_instances.h"
#include "backend/server/core/db.h"
#include "backend/server/testing/test_backend.h"
#include "bench/bench_ratio.h"

namespace {

// Seeds one job with numbered photo rows, then times three things over it: an upload through the
// attachment service, a direct read of the file names and an empty remote call. main fills env,
// then setUp writes the rows, stores the job's id and points the app at the backend and at the
// recording store; the benchmarks depend on that order. Each benchmark of the photo names checks
// its outcome after its loop, so a wrong answer is reported as an error and not as a fast time.
constexpr int kAttachments = 5'000;

// Set by main before setUp, which dereferences it without a check.
std::optional<backend::testing::BackendEnv> env;
std::string org;
std::int64_t jobId = 0;

// Runs the default GLib main context until the future is ready. TRUE makes each iteration block
// until there is an event, so waiting does not spin. The return type follows get() exactly,
// reference or value.
template <typename T>
decltype(auto) wait(const base::Future<T>& f) {
  while (!f.isReady()) g_main_context_iteration(nullptr, TRUE);
  return f.get();
}

// Takes the name it was given and stores nothing.
class NamingOnlyStore : public app::PhotoStorageProvider {
 public:
  app::PhotoStorageProviderType type() const override {
    // One fixed answer, although setUp registers this same object for every listed provider type.
    return app::PhotoStorageProviderType::googleDrive;
  }
  base::Future<std::optional<std::string>> uploadJobPhoto(app::PhotoUpload upload) override {
    // Kept so that BM_NumberOneUpload can check which number the service chose.
    lastName = upload.fileName;
    co_return std::nullopt;
  }
  std::string lastName;
};
// setUp hands out its raw address, so it lives at namespace scope and outlasts the benchmark runs.
NamingOnlyStore store;

void setUp() {
  backend::Db db(env->databaseUrl);
  org = backend::testing::createOrganization(db, "Photo numbering bench");
  auto job = db.exec(
      "insert into public.jobs (organization_id, job_id, title) values ($1, 'J-1', 'Roof') "
      "returning id",
      {org});
  jobId = std::stoll(std::string(job.text(0, 0)));
  // Names run from Roof_0001.jpg to Roof_5000.jpg, and a higher number is an older upload: g =
  // 5000 lies 5,000 seconds back. The newest row therefore does not carry the highest number. lpad
  // also cuts longer text to four characters, so a count above 9,999 would repeat names.
  db.exec(
      "insert into public.job_attachments (organization_id, job_id, file_name, file_url, "
      "storage_provider, external_file_id, folder_path, uploaded_at) "
      "select $1, $2, 'Roof_' || lpad(g::text, 4, '0') || '.jpg', 'https://store.test/' || g, "
      "'google_drive', 'file-' || g, 'Baltrune/Smith/J-1_Roof_2026-12-01', "
      "now() - g * interval '1 second' from generate_series(1, " +
          std::to_string(kAttachments) + ") g",
      {org, std::to_string(jobId)});
  // Refreshes the planner's statistics after the bulk insert, so that query plans rest on the real
  // row count.
  db.exec("analyze public.job_attachments");
  // A service-role client: the benchmark measures reading and numbering, not the row policies.
  app::SupaLoom::reinitialize(env->serviceKey, env->url);
  app::AuthService::instance().setOrganizationContext(
      app::OrganizationContext{.organizationId = org, .role = "owner"});
  // Covers all the listed types, so the upload reaches this store whichever of them the service
  // picks.
  for (auto type : app::kPhotoStorageProviderTypes) app::overridePhotoStorageProvider(type, &store);
}

void BM_NumberOneUpload(benchmark::State& state) {
  auto& service = app::JobAttachmentService::instance();
  for (auto _ : state) {
    wait(service.uploadJobPhoto(app::JobPhotoUploadRequest{.clientName = "Smith",
                                                           .fileBytes = "jpeg",
                                                           .fileName = "IMG_1.jpg",
                                                           .jobCode = "J-1",
                                                           .jobId = jobId,
                                                           .jobTitle = "Roof"}));
  }
  // The highest seeded number is 5000, so the next is 5001, and it stays so in every round because
  // no row is added. Only the last round's name is checked.
  if (store.lastName != "Roof_5001.jpg")
    state.SkipWithError(("numbered " + store.lastName).c_str());
}

// The smallest remote call the numbering could make, for reading the ratio: what any answer costs.
void BM_EmptyRemoteCall(benchmark::State& state) {
  for (auto _ : state)
    wait(app::SupaLoom::client()->rpc("current_organization_id", base::Json::object()));
}

void BM_RawLibpqFileNames(benchmark::State& state) {
  PGconn* conn = PQconnectdb(env->databaseUrl.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    state.SkipWithError("libpq connection failed");
    // libpq needs PQfinish even after a failed connection, to free the connection object.
    PQfinish(conn);
    return;
  }
  const std::string job = std::to_string(jobId);
  // Points into job, which must stay alive and unchanged while the loop runs.
  const char* params[] = {job.c_str()};
  std::string text;
  int rows = 0;
  for (auto _ : state) {
    PGresult* r =
        PQexecParams(conn, "select file_name from public.job_attachments where job_id = $1", 1,
                     nullptr, params, nullptr, nullptr, 0);
    rows = PQntuples(r);
    for (int i = 0; i < rows; ++i) {
      // One string is reused for all rows, so the copy seldom has to allocate.
      text.assign(PQgetvalue(r, i, 0), PQgetlength(r, i, 0));
      benchmark::DoNotOptimize(text.data());
    }
    PQclear(r);
  }
  PQfinish(conn);
  // A failed query yields a result with zero rows, so this check catches that as well as a short
  // read.
  if (rows != kAttachments) state.SkipWithError("the libpq read lost rows");
}

}  // namespace

int main(int argc, char** argv) {
  env = backend::testing::BackendEnv::fromEnvironment();
  if (!env) {
    std::printf(
        "job_photo_numbering_bench: no local backend (run scripts/local-backend start and export "
        "BALTRUNE_BACKEND_URL, BALTRUNE_SERVICE_KEY, BALTRUNE_DATABASE_URL, "
        "BALTRUNE_JWT_SECRET)\n");
    // A missing backend counts as a skipped run, not as a failure.
    return 0;
  }
  setUp();
  // Registered here and not by macro, after the backend check and the seeding. Real time is used
  // because much of the work happens in the server, whose CPU time this process does not see.
  benchmark::RegisterBenchmark("BM_NumberOneUpload", BM_NumberOneUpload)
      ->MinWarmUpTime(0.5)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_RawLibpqFileNames", BM_RawLibpqFileNames)
      ->MinWarmUpTime(0.5)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_EmptyRemoteCall", BM_EmptyRemoteCall)
      ->MinWarmUpTime(0.5)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  // The library builds this name from the registration: MinWarmUpTime(0.5) and UseRealTime() each
  // add a suffix. A change to either above must be repeated in these strings.
  const std::string raw = "BM_RawLibpqFileNames/min_warmup_time:0.500/real_time";
  const bench::Ratio numbering =
      bench::forInformation("BM_NumberOneUpload/min_warmup_time:0.500/real_time", raw,
                            "a REST read and its JSON against raw libpq text rows");
  const bench::Ratio floor =
      bench::forInformation("BM_EmptyRemoteCall/min_warmup_time:0.500/real_time", raw,
                            "one empty remote call, for scale");
  return bench::runAndReport({}, {numbering, floor}, 5);
}
