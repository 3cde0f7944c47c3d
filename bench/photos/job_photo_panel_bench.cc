// The job photo panel over the local backend. Three ratios, each measured in the same run:
// - loading a job of 300 Drive photos, whose display links the store answers in 20 ms each,
//   against the bare row read plus 300 link requests one after the other (goal: at most 0.3);
// - the first frame, built, laid out and painted, once the rows of a job of 1,000 captioned photos
//   have arrived (the panel goes from its loading state to its strips), against the same tiles in
//   view (pictures, captions and the strips' headings) drawn directly with Cairo and Pango (goal:
//   at most 1.5); medians of rounds that run both back to back;
// - a later frame of that panel (the page above builds it again at a new width), against the same
//   strips of plain boxes built afresh (goal: at most 1.5). The panel keeps its strips until its
//   rows change, so this measures the frames after the first.
// Needs the local backend's BALTRUNE_* variables (scripts/local-backend start prints them).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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
#include "bench/window_surface.h"
#include "engine/core/binding.h"
#include "engine/core/builders.h"
#include "engine/layout/frame_layout.h"
#include "engine/layout/text_cache.h"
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
std::int64_t driveJob = 0, bigJob = 0, captionedJob = 0;
const ui::Size kWindow{1280, 720};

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
                           const char* provider, bool captions = false) {
  auto job = db.exec(
      "insert into public.jobs (organization_id, job_id, title) values ($1, $2, 'Roof') "
      "returning id",
      {org, code});
  const std::string id(job.text(0, 0));
  db.exec(
      "insert into public.job_attachments (organization_id, job_id, file_name, file_url, "
      "storage_provider, external_file_id, photo_stage, uploaded_at, caption) "
      "select $1, $2, 'Roof_' || g || '.jpg', 'https://store.test/' || g, $3, 'file-' || g, "
      "(array['general', 'before', 'after'])[1 + g % 3], now() - g * interval '1 second', "
      "case when $4 then 'North slope, ridge cap ' || g end from generate_series(1, " +
          std::to_string(count) + ") g",
      {org, id, provider, captions ? "true" : "false"});
  return std::stoll(id);
}

void setUp() {
  backend::Db db(env->databaseUrl);
  const std::string org = backend::testing::createOrganization(db, "Photo panel bench");
  driveJob = jobWithPhotos(db, org, "J-1", kDrivePhotos, "google_drive");
  bigJob = jobWithPhotos(db, org, "J-2", kManyPhotos, "onedrive");
  captionedJob = jobWithPhotos(db, org, "J-3", kManyPhotos, "onedrive", true);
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
    if (!bytes)
      bytes = std::make_shared<const std::vector<std::uint8_t>>(ui::testing::onePixelPng());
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

struct Surface : bench::WindowSurface {
  Surface() : WindowSurface(int(kWindow.width), int(kWindow.height)) {}
};

// The frame in which the panel of 1,000 photos first shows its strips, built, laid out and
// painted where it changed, as the window does. The read and the frames before it run untimed.
void BM_PanelFirstFrameOf1000(benchmark::State& state) {
  ImageLoader::install(std::make_shared<ReadyPictures>());
  Surface s;
  std::int64_t frames = 0;
  double builtMs = 0, paintedMs = 0;
  for (auto _ : state) {
    // Shaped text outlives render trees: without this the captions would come shaped from the
    // round before, and the frame would not be a first one.
    TextLayoutCache::shared().clear();
    WidgetTester t({.size = kWindow});
    auto* layout = EngineLayout::of(t.binding());
    t.pumpWidget(host(panel(captionedJob)));
    layout->tree().paintChanged(s.cr, Colors::white);
    double frame = 0, built = 0;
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
      built = secondsSince(start);
      layout->tree().paintChanged(s.cr, Colors::white);
      frame = secondsSince(start);
    }
    builtMs += built * 1e3;
    paintedMs += (frame - built) * 1e3;
    if (!t.exists(find::byKey(ValueKey("job-photos-strip-after")))) {
      state.SkipWithError("the panel showed no strips");
      break;
    }
    state.SetIterationTime(frame);
  }
  // Frames drawn per round, the timed one included.
  state.counters["frames"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  // Where the timed frame's time goes: building and laying out, then painting.
  state.counters["build_layout_ms"] =
      benchmark::Counter(builtMs, benchmark::Counter::kAvgIterations);
  state.counters["paint_ms"] = benchmark::Counter(paintedMs, benchmark::Counter::kAvgIterations);
  ImageLoader::install(nullptr);
}

// Reads a picture's bytes for Cairo.
struct PngBytes {
  const std::vector<std::uint8_t>* bytes;
  std::size_t at = 0;
  static cairo_status_t read(void* self, unsigned char* out, unsigned int length) {
    auto* p = static_cast<PngBytes*>(self);
    if (p->at + length > p->bytes->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, p->bytes->data() + p->at, length);
    p->at += length;
    return CAIRO_STATUS_SUCCESS;
  }
};

PangoLayout* labelLayout(cairo_t* cr, int weight, double size) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, app::WexloomTheme::kBodyFamily);
  pango_font_description_set_weight(font, static_cast<PangoWeight>(weight));
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  return layout;
}

// The same frame drawn directly: the three strips' headings and, of each strip, the tiles in
// view, each its picture decoded and scaled to cover a rounded 88 × 88 square and its caption on
// one line, cut with an ellipsis. The captions by stage are at hand, as the panel's rows are.
void BM_CairoPangoFirstFrameOf1000(benchmark::State& state) {
  const char* headings[] = {"Other photos", "Before", "After"};
  std::vector<std::string> captions[3], addresses[3];
  std::map<std::string, std::vector<std::uint8_t>> pictures;
  for (int g = 1; g <= kManyPhotos; ++g) {
    captions[g % 3].push_back("North slope, ridge cap " + std::to_string(g));
    addresses[g % 3].push_back("https://store.test/" + std::to_string(g));
    pictures[addresses[g % 3].back()] = ui::testing::onePixelPng();
  }
  Surface s;
  const double side = app::JobPhotoSection::kTileSide, left = 16, top = 120;
  const int strip = static_cast<int>(side) + 20, heading = 24 + 6;
  for (auto _ : state) {
    const gint64 start = g_get_monotonic_time();
    cairo_t* cr = s.cr;
    cairo_save(cr);
    cairo_rectangle(cr, 0, top, kWindow.width, 3 * (heading + strip) + 2 * 12);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    PangoLayout* title = labelLayout(cr, 600, 18);
    PangoLayout* caption = labelLayout(cr, 500, 12);
    pango_layout_set_width(caption, static_cast<int>(side * PANGO_SCALE));
    pango_layout_set_ellipsize(caption, PANGO_ELLIPSIZE_END);
    double y = top;
    int n = 0;
    for (int stage = 0; stage < 3; ++stage) {
      cairo_set_source_rgb(cr, 0.06, 0.09, 0.16);
      cairo_move_to(cr, left, y);
      pango_layout_set_text(title, headings[stage], -1);
      pango_cairo_show_layout(cr, title);
      y += heading;
      const auto& names = captions[stage];
      for (std::size_t i = 0; i < names.size() && left + i * (side + 8) < kWindow.width; ++i) {
        const double x = left + i * (side + 8);
        PngBytes png{&pictures[addresses[stage][i]]};
        cairo_surface_t* picture = cairo_image_surface_create_from_png_stream(PngBytes::read, &png);
        cairo_save(cr);
        cairo_new_sub_path(cr);
        const double r = 8;
        cairo_arc(cr, x + side - r, y + r, r, -G_PI / 2, 0);
        cairo_arc(cr, x + side - r, y + side - r, r, 0, G_PI / 2);
        cairo_arc(cr, x + r, y + side - r, r, G_PI / 2, G_PI);
        cairo_arc(cr, x + r, y + r, r, G_PI, 3 * G_PI / 2);
        cairo_close_path(cr);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, 0.945, 0.957, 0.973);
        cairo_paint(cr);
        const double w = cairo_image_surface_get_width(picture),
                     h = cairo_image_surface_get_height(picture);
        const double scale = std::max(side / w, side / h);
        cairo_translate(cr, x + (side - w * scale) / 2, y + (side - h * scale) / 2);
        cairo_scale(cr, scale, scale);
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(picture);
        cairo_set_source_rgb(cr, 0.06, 0.09, 0.16);
        cairo_move_to(cr, x, y + side);
        pango_layout_set_text(caption, names[i].c_str(), -1);
        pango_cairo_show_layout(cr, caption);
        ++n;
      }
      y += strip + 12;
    }
    g_object_unref(title);
    g_object_unref(caption);
    cairo_restore(cr);
    cairo_surface_flush(s.surface);
    state.SetIterationTime(secondsSince(start));
    state.counters["tiles"] = n;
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
  benchmark::RegisterBenchmark("BM_CairoPangoFirstFrameOf1000", BM_CairoPangoFirstFrameOf1000)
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
        "BM_CairoPangoFirstFrameOf1000/min_warmup_time:0.300/manual_time", 1.5}},
      5);
}
