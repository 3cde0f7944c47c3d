// The job photo panel over the local backend. Three ratios, each measured in the same run:
// - loading a job of 300 Drive photos, whose display links the store answers in 20 ms each,
//   against the bare row read plus 300 link requests one after the other (goal: at most 0.3);
// - the first frame once the rows of a job of 1,000 photos have arrived (the panel goes from its
//   loading state to its strips), against a page whose plain list of 1,000 88 × 88 boxes in the
//   same three headed strips first shows, in the same host (goal: at most 1.5); medians of rounds
//   that run both back to back;
// - a later frame of that panel (the page above builds it again at a new width), against the same
//   strips of plain boxes built afresh (goal: at most 1.5). The panel keeps its strips until its
//   rows change, so this measures the frames after the first.
// Needs the local backend's BALTRUNE_* variables (scripts/local-backend start prints them).
#include <benchmark/benchmark.h>
#include <glib.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "app/backend/supabase/secure_storage.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "app/services/photos/immich_service.h"
#include "app/services/photos/job_attachment_service.h"
#include "app/services/photos/photo_provider_instances.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/job_photo_section.h"
#include "backend/server/core/db.h"
#include "backend/server/testing/test_backend.h"
#include "base/change_notifier.h"
#include "bench/bench_ratio.h"
#include "engine/core/builders.h"
#include "engine/testing/sample_images.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace {

using namespace ui;

constexpr int kDrivePhotos = 300;
constexpr int kManyPhotos = 1'000;
constexpr int kAnswerMs = 20;

std::optional<backend::testing::BackendEnv> env;
std::int64_t driveJob = 0, bigJob = 0;

template <typename T>
decltype(auto) wait(const base::Future<T>& f) {
  while (!f.isReady()) g_main_context_iteration(nullptr, TRUE);
  return f.get();
}

// Answers every link request after 20 ms of real time, as a remote store would.
class SlowDrive : public app::PhotoStorageProvider {
 public:
  app::PhotoStorageProviderType type() const override {
    return app::PhotoStorageProviderType::googleDrive;
  }
  bool isAuthenticated() const override { return true; }
  base::Future<std::optional<std::string>> uploadJobPhoto(app::PhotoUpload) override {
    co_return std::nullopt;
  }
  base::Future<std::optional<std::string>> resolveDisplayUrl(std::string id) override {
    auto* done = new base::Completer<std::optional<std::string>>();
    auto f = done->future();
    struct Pending {
      base::Completer<std::optional<std::string>>* done;
      std::string url;
    };
    g_timeout_add(
        kAnswerMs,
        [](gpointer p) -> gboolean {
          auto* pending = static_cast<Pending*>(p);
          pending->done->complete(pending->url);
          delete pending->done;
          delete pending;
          return G_SOURCE_REMOVE;
        },
        new Pending{done, "https://fresh.test/" + id});
    return f;
  }
};
SlowDrive slowDrive;

// Signed in and renewing nothing: the frame measures the strips alone.
class QuietStore : public app::PhotoStorageProvider {
 public:
  explicit QuietStore(app::PhotoStorageProviderType type) : type_(type) {}
  app::PhotoStorageProviderType type() const override { return type_; }
  base::Future<std::optional<std::string>> uploadJobPhoto(app::PhotoUpload) override {
    co_return std::nullopt;
  }

 private:
  app::PhotoStorageProviderType type_;
};
QuietStore quietPhotos(app::PhotoStorageProviderType::googlePhotos),
    quietOneDrive(app::PhotoStorageProviderType::oneDrive);

std::int64_t jobWithPhotos(backend::Db& db, const std::string& org, const char* code, int count,
                           const char* provider) {
  auto job = db.exec(
      "insert into public.jobs (organization_id, job_id, title) values ($1, $2, 'Roof') "
      "returning id",
      {org, code});
  const std::string id(job.text(0, 0));
  db.exec(
      "insert into public.job_attachments (organization_id, job_id, file_name, file_url, "
      "storage_provider, external_file_id, photo_stage, uploaded_at) "
      "select $1, $2, 'Roof_' || g || '.jpg', 'https://store.test/' || g, $3, 'file-' || g, "
      "(array['general', 'before', 'after'])[1 + g % 3], now() - g * interval '1 second' "
      "from generate_series(1, " +
          std::to_string(count) + ") g",
      {org, id, provider});
  return std::stoll(id);
}

void setUp() {
  backend::Db db(env->databaseUrl);
  const std::string org = backend::testing::createOrganization(db, "Photo panel bench");
  driveJob = jobWithPhotos(db, org, "J-1", kDrivePhotos, "google_drive");
  bigJob = jobWithPhotos(db, org, "J-2", kManyPhotos, "onedrive");
  db.exec("analyze public.job_attachments");
  app::SupaLoom::reinitialize(env->serviceKey, env->url);
  app::ImmichConfigService::instance().setStorage(std::make_shared<app::InMemorySecureStorage>());
  app::AuthService::instance().setOrganizationContext(
      app::OrganizationContext{.organizationId = org, .role = "owner"});
  app::overridePhotoStorageProvider(app::PhotoStorageProviderType::googleDrive, &slowDrive);
  app::overridePhotoStorageProvider(app::PhotoStorageProviderType::googlePhotos, &quietPhotos);
  app::overridePhotoStorageProvider(app::PhotoStorageProviderType::oneDrive, &quietOneDrive);
}

Widget host(Widget body) {
  return App({.theme = app::WexloomTheme::forBrightness(Brightness::light).toThemeData(),
              .localizationsDelegates = app::AppLocalizations::delegates(),
              .home = Scaffold({.body = SingleChildScrollView({.child = std::move(body)})})});
}
Widget panel(std::int64_t job) {
  return make<app::JobPhotoSection>(app::JobPhotoSectionProps{.jobId = job, .title = "Roof"});
}
bool loaded(WidgetTester& t) {
  return !t.exists(find::byKey(ValueKey("job-photos-loading")));
}

void BM_PanelLoadsDriveRows(benchmark::State& state) {
  for (auto _ : state) {
    WidgetTester t;
    t.pumpWidget(host(panel(driveJob)));
    t.pumpUntil([&] { return loaded(t); }, "the rows");
  }
}

void BM_RowReadThenLinksOneByOne(benchmark::State& state) {
  for (auto _ : state) {
    auto rows = wait(app::JobAttachmentService::instance().getAttachmentsForJob(driveJob));
    int renewed = 0;
    for (const auto& row : rows) {
      auto id = app::rowText(row, "external_file_id").value_or("");
      if (wait(slowDrive.resolveDisplayUrl(id))) ++renewed;
    }
    if (renewed != kDrivePhotos) state.SkipWithError("links went missing");
  }
}

// The pictures already at hand, as the app's cache gives them once seen: each address its own.
class ReadyPictures : public ImageLoader {
 public:
  using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
  base::Future<Bytes> load(const ImageSource& source) override {
    auto& bytes = byAddress[source.path];
    if (!bytes) bytes = std::make_shared<const std::vector<std::uint8_t>>(ui::testing::onePixelPng());
    return base::Future<Bytes>::ready(bytes);
  }
  std::map<std::string, Bytes> byAddress;
};

// Three headed strips of the job's count of tiles, each a plain box.
Widget plainStrips() {
  auto strip = [](int count) {
    return SizedBox({.height = 108,
                     .child = ListViewBuilder(
                         {.scrollDirection = Axis::horizontal,
                          .itemCount = count,
                          .itemBuilder =
                              [](BuildContext&, int) {
                                return Padding({.padding = EdgeInsets::fromLTRB(0, 0, 8, 0),
                                                .child = SizedBox({.width = 88, .height = 88})});
                              },
                          .itemExtent = 96})});
  };
  const int third = kManyPhotos / 3;
  return Column({.mainAxisSize = MainAxisSize::min,
                 .children = {Text("Other photos"), strip(third + 1), Text("Before"), strip(third),
                              Text("After"), strip(third)}});
}

double secondsSince(gint64 start) {
  return static_cast<double>(g_get_monotonic_time() - start) / G_USEC_PER_SEC;
}

// The frame in which the panel of 1,000 photos first shows its strips. The read and the link
// renewals before it run untimed: each round times only the frame drawn once the rows are in.
void BM_PanelFirstFrameOf1000(benchmark::State& state) {
  ImageLoader::install(std::make_shared<ReadyPictures>());
  std::int64_t frames = 0;
  for (auto _ : state) {
    WidgetTester t;
    t.pumpWidget(host(panel(bigJob)));
    double frame = 0;
    for (const gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC; !loaded(t);) {
      if (g_get_monotonic_time() > deadline) {
        state.SkipWithError("the rows never came");
        break;
      }
      // Frames only when one is due: waiting frames would be timed by nothing but slow down.
      if (!t.binding().hasScheduledFrame()) {
        g_main_context_iteration(nullptr, TRUE);
        continue;
      }
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      ++frames;
      const gint64 start = g_get_monotonic_time();
      t.pump(std::chrono::milliseconds(1));
      frame = secondsSince(start);
    }
    if (!t.exists(find::byKey(ValueKey("job-photos-strip-after")))) {
      state.SkipWithError("the panel showed no strips");
      break;
    }
    state.SetIterationTime(frame);
  }
  // Frames drawn per round, the timed one included.
  state.counters["frames"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  ImageLoader::install(nullptr);
}

// The frame in which a page's plain boxes first show, in place of a loading indicator.
void BM_PlainBoxesFirstFrameOf1000(benchmark::State& state) {
  for (auto _ : state) {
    WidgetTester t;
    auto shown = std::make_shared<base::ValueNotifier<bool>>(false);
    t.pumpWidget(host(ValueListenableBuilder<bool>(
        {.valueListenable = shown,
         .builder = [](BuildContext&, const bool& rows, const Widget&) -> Widget {
           if (rows) return plainStrips();
           return Center(SizedBox(
               {.width = 24, .height = 24, .child = CircularProgressIndicator({.strokeWidth = 2})}));
         }})));
    shown->setValue(true);
    const gint64 start = g_get_monotonic_time();
    t.pump(std::chrono::milliseconds(1));
    state.SetIterationTime(secondsSince(start));
  }
}

// A host whose width flips each round, so the whole tree below lays out again.
Widget flipping(std::shared_ptr<base::ValueNotifier<bool>> wide, std::function<Widget()> body) {
  return host(ValueListenableBuilder<bool>(
      {.valueListenable = std::move(wide),
       .builder = [body = std::move(body)](BuildContext&, const bool& w, const Widget&) {
         return SizedBox({.width = w ? 1200.0 : 1199.0, .child = body()});
       }}));
}

// The panel of 1,000 photos, loaded; each round builds and lays out the whole panel again.
void BM_PanelFrameOf1000(benchmark::State& state) {
  ImageLoader::install(std::make_shared<ReadyPictures>());
  WidgetTester t;
  auto wide = std::make_shared<base::ValueNotifier<bool>>(false);
  // A new panel widget each round (same job): its state stays loaded and builds again.
  t.pumpWidget(flipping(wide, [] { return panel(bigJob); }));
  t.pumpUntil([&] { return loaded(t); }, "the rows");
  if (!t.exists(find::byKey(ValueKey("job-photos-strip-after")))) {
    state.SkipWithError("the panel showed no strips");
    return;
  }
  for (auto _ : state) {
    wide->setValue(!wide->value());
    t.pump();
  }
  ImageLoader::install(nullptr);
}

// The same three headed strips of 1,000 tiles, each a plain box.
void BM_PlainBoxesFrameOf1000(benchmark::State& state) {
  WidgetTester t;
  auto wide = std::make_shared<base::ValueNotifier<bool>>(false);
  t.pumpWidget(flipping(wide, plainStrips));
  for (auto _ : state) {
    wide->setValue(!wide->value());
    t.pump();
  }
}

}  // namespace

int main(int argc, char** argv) {
  env = backend::testing::BackendEnv::fromEnvironment();
  if (!env) {
    std::printf(
        "job_photo_panel_bench: no local backend (run scripts/local-backend start and export "
        "BALTRUNE_BACKEND_URL, BALTRUNE_SERVICE_KEY, BALTRUNE_DATABASE_URL, "
        "BALTRUNE_JWT_SECRET)\n");
    return 0;
  }
  setUp();
  benchmark::RegisterBenchmark("BM_PanelLoadsDriveRows", BM_PanelLoadsDriveRows)
      ->Iterations(3)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_RowReadThenLinksOneByOne", BM_RowReadThenLinksOneByOne)
      ->Iterations(2)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_PanelFirstFrameOf1000", BM_PanelFirstFrameOf1000)
      ->MinWarmUpTime(0.3)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_PlainBoxesFirstFrameOf1000", BM_PlainBoxesFirstFrameOf1000)
      ->MinWarmUpTime(0.3)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_PanelFrameOf1000", BM_PanelFrameOf1000)
      ->MinWarmUpTime(0.3)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_PlainBoxesFrameOf1000", BM_PlainBoxesFrameOf1000)
      ->MinWarmUpTime(0.3)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport(
      {{"BM_PanelLoadsDriveRows/iterations:3/real_time",
        "BM_RowReadThenLinksOneByOne/iterations:2/real_time", 0.3},
       {"BM_PanelFrameOf1000/min_warmup_time:0.300/real_time",
        "BM_PlainBoxesFrameOf1000/min_warmup_time:0.300/real_time", 1.5}},
      {{"BM_PanelFirstFrameOf1000/min_warmup_time:0.300/manual_time",
        "BM_PlainBoxesFirstFrameOf1000/min_warmup_time:0.300/manual_time", 1.5}},
      5);
}
