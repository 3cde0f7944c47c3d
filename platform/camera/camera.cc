/*
 * Runs a GStreamer pipeline whose frames cross from a streaming thread to the main loop. The
 * appsink callback converts a sample into a colour image and a grey picture, stores both in a
 * locked Slot and queues a call of deliver(), which publishes the image, tells the listeners and
 * feeds the grey picture to detect(). gst() works only after ensureGstreamer() has returned true,
 * which start() makes sure of through available(). Stills are made from the published frame, not
 * from the pipeline.
 */
#include "platform/camera/camera.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "base/async.h"
#include "base/run_loop.h"
#include "base/shared_library.h"
#include "platform/files/private_temp.h"

namespace camera {

namespace {

// GStreamer's functions, loaded with the first use of the camera: linked, GStreamer would load at
// every start of the program.
struct Gst {
  // decltype takes the signatures from GStreamer's headers without referring to the symbols, so
  // nothing here needs linking.
  decltype(&gst_init_check) initCheck;
  decltype(&gst_parse_launch) parseLaunch;
  decltype(&gst_object_unref) objectUnref;
  decltype(&gst_bin_get_by_name) binGetByName;
  decltype(&gst_element_get_bus) elementGetBus;
  decltype(&gst_element_set_state) elementSetState;
  decltype(&gst_bus_add_watch_full) busAddWatchFull;
  decltype(&gst_message_parse_error) messageParseError;
  decltype(&gst_sample_get_buffer) sampleGetBuffer;
  decltype(&gst_sample_get_caps) sampleGetCaps;
  decltype(&gst_mini_object_unref) miniObjectUnref;
  decltype(&gst_buffer_map) bufferMap;
  decltype(&gst_buffer_unmap) bufferUnmap;
  decltype(&gst_app_sink_pull_sample) appSinkPullSample;
  decltype(&gst_app_sink_set_callbacks) appSinkSetCallbacks;
  decltype(&gst_video_info_from_caps) videoInfoFromCaps;
};

// The functions are spread over three libraries, and each name is bound through the one that
// exports it.
Gst loadGst() {
  Gst g;
  base::SharedLibrary core("the camera (GStreamer)", {GSTREAMER_LIBRARY});
  core.bind(g.initCheck, "gst_init_check");
  core.bind(g.parseLaunch, "gst_parse_launch");
  core.bind(g.objectUnref, "gst_object_unref");
  core.bind(g.binGetByName, "gst_bin_get_by_name");
  core.bind(g.elementGetBus, "gst_element_get_bus");
  core.bind(g.elementSetState, "gst_element_set_state");
  core.bind(g.busAddWatchFull, "gst_bus_add_watch_full");
  core.bind(g.messageParseError, "gst_message_parse_error");
  core.bind(g.sampleGetBuffer, "gst_sample_get_buffer");
  core.bind(g.sampleGetCaps, "gst_sample_get_caps");
  core.bind(g.miniObjectUnref, "gst_mini_object_unref");
  core.bind(g.bufferMap, "gst_buffer_map");
  core.bind(g.bufferUnmap, "gst_buffer_unmap");
  base::SharedLibrary app("the camera (GStreamer)", {GSTREAMER_APP_LIBRARY});
  app.bind(g.appSinkPullSample, "gst_app_sink_pull_sample");
  app.bind(g.appSinkSetCallbacks, "gst_app_sink_set_callbacks");
  base::SharedLibrary video("the camera (GStreamer)", {GSTREAMER_VIDEO_LIBRARY});
  video.bind(g.videoInfoFromCaps, "gst_video_info_from_caps");
  return g;
}

// Loaded and initialised once; set once ensureGstreamer has succeeded.
const Gst* gstLoaded = nullptr;

// Precondition: ensureGstreamer() has returned true; until then the pointer is null.
const Gst& gst() {
  return *gstLoaded;
}

// Tries once per process. Later calls repeat the first result and its message, so a library
// installed meanwhile is not noticed before a restart.
bool ensureGstreamer(std::string* error) {
  static bool ok = false;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    try {
      // Static because gstLoaded keeps pointing at it after this call returns.
      static const Gst loaded = loadGst();
      GError* e = nullptr;
      ok = loaded.initCheck(nullptr, nullptr, &e);
      if (!ok) failure = e ? e->message : "GStreamer did not start";
      if (e) g_error_free(e);
      if (ok) gstLoaded = &loaded;
    } catch (const base::LibraryUnavailable& e) {
      failure = e.what();
    }
  }
  if (!ok && error) *error = failure;
  return ok;
}

// The error code turns a /dev that cannot be opened into an empty listing, and so into false.
bool videoDevicePresent() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev", ec))
    if (entry.path().filename().string().rfind("video", 0) == 0) return true;
  return false;
}

// BGRx rows to 0xAARRGGBB pixels and their luminance.
void convertFrame(const std::uint8_t* data, int width, int height, int stride,
                  ui::CanvasImage& image, images::GreyPicture& grey) {
  // Widening to size_t before multiplying keeps the pixel count from overflowing int.
  image.width = grey.width = width;
  image.height = grey.height = height;
  image.pixels.resize(std::size_t(width) * height);
  grey.pixels.resize(std::size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    // Rows start stride bytes apart, which may be more than 4 * width when rows are padded; the
    // outputs have no padding.
    const std::uint8_t* row = data + std::size_t(y) * stride;
    std::uint32_t* out = image.pixels.data() + std::size_t(y) * width;
    std::uint8_t* luma = grey.pixels.data() + std::size_t(y) * width;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t b = row[4 * x], g = row[4 * x + 1], r = row[4 * x + 2];
      out[x] = 0xff000000u | (r << 16) | (g << 8) | b;
      // The weights add up to 256, so the shift by 8 keeps white at 255. For r=200, g=100, b=50
      // the sum is 31850 and the luminance 124.
      luma[x] = std::uint8_t((r * 77 + g * 150 + b * 29) >> 8);
    }
  }
}

}  // namespace

// What the streaming thread hands to the main loop: the newest frame only, older ones dropped.
struct CameraController::Slot {
  // Guards frame, grey and posted. owner is set before the pipeline plays and only read
  // afterwards.
  std::mutex mutex;
  std::shared_ptr<const ui::CanvasImage> frame;
  std::shared_ptr<const images::GreyPicture> grey;
  // True from the moment a main loop call is queued until deliver() clears it.
  bool posted = false;
  // Weak, since the controller owns the slot and a strong reference back would keep both alive for
  // ever.
  std::weak_ptr<CameraController> owner;
};

// The environment is read on the first call only. The returned object can be changed, and a new
// source takes effect at the next start().
CameraSettings& CameraSettings::current() {
  static CameraSettings* settings = [] {
    const char* source = std::getenv("BALTRUNE_CAMERA_SOURCE");
    return new CameraSettings{.source = source ? source : "v4l2src"};
  }();
  return *settings;
}

// The device check applies to sources that begin with v4l2src, options included. Other sources are
// not tested here; a broken one shows up as an error in or after start().
bool available() {
  const std::string& source = CameraSettings::current().source;
  if (source.empty()) return false;
  if (source.rfind("v4l2src", 0) == 0 && !videoDevicePresent()) return false;
  return ensureGstreamer(nullptr);
}

// The constructor is private, which rules out make_shared. Shared ownership is required, as
// start() and detect() take weak and shared pointers to the object.
std::shared_ptr<CameraController> CameraController::create(ScannerSettings settings) {
  return std::shared_ptr<CameraController>(new CameraController(std::move(settings)));
}

// Weak pointers to this object have already expired here, so main loop calls still queued find no
// owner. If a pipeline is open, onStateChanged can still be called from within this destructor.
CameraController::~CameraController() {
  stop();
}

base::Listenable::ListenerId CameraController::addListener(std::function<void()> listener) {
  return frameChanged_.addListener(std::move(listener));
}
void CameraController::removeListener(ListenerId id) {
  frameChanged_.removeListener(id);
}

// Repeating the same state and error is silent. Leaving out the error clears the old one, and the
// handler is called last so that it reads the new values.
void CameraController::setState(CameraState state, std::string error) {
  if (state_ == state && error_ == error) return;
  state_ = state;
  error_ = std::move(error);
  if (onStateChanged) onStateChanged();
}

// With source v4l2src and 320 by 240 this gives "v4l2src ! videoconvert ! videoscale !
// video/x-raw,format=BGRx,width=320,height=240 ! appsink ...". If either dimension is 0, both are
// left out. The sink holds one buffer and drops the older one, so slow conversion does not pile up
// frames.
std::string CameraController::pipelineDescription() const {
  std::string caps = "video/x-raw,format=BGRx";
  if (settings_.width > 0 && settings_.height > 0)
    caps +=
        ",width=" + std::to_string(settings_.width) + ",height=" + std::to_string(settings_.height);
  return CameraSettings::current().source + " ! videoconvert ! videoscale ! " + caps +
         " ! appsink name=baltrune_frames max-buffers=1 drop=true";
}

void CameraController::start() {
  if (pipeline_) return;
  std::string error;
  if (!available()) {
    setState(CameraState::unavailable, "No camera found.");
    return;
  }
  if (!ensureGstreamer(&error)) {
    setState(CameraState::unavailable, error);
    return;
  }
  GError* parseError = nullptr;
  GstElement* pipeline = gst().parseLaunch(pipelineDescription().c_str(), &parseError);
  // The parser can report an error and still return a partly built pipeline, so the error decides
  // and the pipeline is released too.
  if (parseError) {
    error = parseError->message;
    g_error_free(parseError);
    if (pipeline) gst().objectUnref(pipeline);
    setState(CameraState::unavailable, error);
    return;
  }
  pipeline_ = pipeline;
  // A new slot for each start keeps frames of an earlier run out of this one.
  slot_ = std::make_shared<Slot>();
  slot_->owner = weak_from_this();

  // The lookup returns a reference of its own, released below once the callbacks are set; the
  // pipeline keeps the sink alive.
  GstElement* sink = gst().binGetByName(reinterpret_cast<GstBin*>(pipeline_), "baltrune_frames");
  GstAppSinkCallbacks callbacks{};
  // Called on a streaming thread, so it works on the slot and leaves the controller's members
  // alone. It captures nothing, as it must convert to a plain C function pointer.
  callbacks.new_sample = [](GstAppSink* appsink, gpointer data) -> GstFlowReturn {
    auto* slot = static_cast<Slot*>(data);
    GstSample* sample = gst().appSinkPullSample(appsink);
    if (!sample) return GST_FLOW_OK;
    GstVideoInfo info;
    GstBuffer* buffer = gst().sampleGetBuffer(sample);
    GstMapInfo map;
    if (gst().videoInfoFromCaps(&info, gst().sampleGetCaps(sample)) && buffer &&
        gst().bufferMap(buffer, &map, GST_MAP_READ)) {
      // New objects for each frame: readers may still hold the previous ones, which are never
      // written again.
      auto image = std::make_shared<ui::CanvasImage>();
      auto grey = std::make_shared<images::GreyPicture>();
      convertFrame(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                   GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), *image, *grey);
      gst().bufferUnmap(buffer, &map);
      bool post = false;
      {
        std::lock_guard lock(slot->mutex);
        slot->frame = std::move(image);
        slot->grey = std::move(grey);
        // Only the frame that finds posted false queues a call. If frames 1, 2 and 3 arrive before
        // the main loop gets round to it, one call is queued and it delivers frame 3.
        post = !std::exchange(slot->posted, true);
      }
      if (post)
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer p) -> gboolean {
              // The controller may be gone by the time this runs; the call owns its weak pointer,
              // which the destroy function below deletes.
              if (auto owner = static_cast<std::weak_ptr<CameraController>*>(p)->lock())
                owner->deliver();
              return G_SOURCE_REMOVE;
            },
            new std::weak_ptr<CameraController>(slot->owner),
            [](gpointer p) { delete static_cast<std::weak_ptr<CameraController>*>(p); });
    }
    // The buffer belongs to the sample, so the sample is released only after the unmapping.
    gst().miniObjectUnref(GST_MINI_OBJECT_CAST(sample));
    return GST_FLOW_OK;
  };
  // The slot outlives the streaming thread: stop() ends the pipeline before letting it go.
  gst().appSinkSetCallbacks(reinterpret_cast<GstAppSink*>(sink), &callbacks, slot_.get(), nullptr);
  gst().objectUnref(sink);

  GstBus* bus = gst().elementGetBus(pipeline_);
  busWatch_ = gst().busAddWatchFull(
      bus, G_PRIORITY_DEFAULT,
      [](GstBus*, GstMessage* message, gpointer p) -> gboolean {
        // The strong reference keeps the controller alive to the end of the handler, even if
        // onStateChanged drops the last other one.
        auto owner = static_cast<std::weak_ptr<CameraController>*>(p)->lock();
        if (!owner || GST_MESSAGE_SRC(message) == nullptr) return G_SOURCE_CONTINUE;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
          GError* e = nullptr;
          gst().messageParseError(message, &e, nullptr);
          std::string text = e ? e->message : "The camera stopped.";
          if (e) g_error_free(e);
          // stop() also removes this very watch, so p is not read after it. It sets the state to
          // stopped, hence unavailable and its message have to follow.
          owner->stop();
          owner->setState(CameraState::unavailable, text);
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
          owner->stop();
        }
        return G_SOURCE_CONTINUE;
      },
      new std::weak_ptr<CameraController>(weak_from_this()),
      [](gpointer p) { delete static_cast<std::weak_ptr<CameraController>*>(p); });
  gst().objectUnref(bus);

  // Set before playing begins, because deliver() turns only starting into running.
  setState(CameraState::starting);
  // Catches a failure known at once; later ones arrive as error messages on the bus.
  if (gst().elementSetState(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    stop();
    setState(CameraState::unavailable, "The camera could not be started.");
  }
}

// Does nothing without a pipeline. frame_ is kept, so newestFrame() and takeStill() still give the
// last picture after a stop.
void CameraController::stop() {
  if (!pipeline_) return;
  // Cleared first: a nested stop() then returns at once, and detect() sees that the stream has
  // ended.
  GstElement* pipeline = std::exchange(pipeline_, nullptr);
  // Joins the streaming threads, so nothing touches the slot afterwards.
  gst().elementSetState(pipeline, GST_STATE_NULL);
  if (busWatch_) g_source_remove(std::exchange(busWatch_, 0));
  gst().objectUnref(pipeline);
  slot_.reset();
  if (state_ != CameraState::unavailable) setState(CameraState::stopped);
}

// Runs on the main loop. A call queued before stop() finds no slot and returns.
void CameraController::deliver() {
  if (!slot_) return;
  std::shared_ptr<const images::GreyPicture> grey;
  {
    std::lock_guard lock(slot_->mutex);
    // Cleared under the same lock that takes the frame, so a frame stored later queues its own
    // call.
    slot_->posted = false;
    // A call left over from an earlier run may have taken this slot's frame already.
    if (!slot_->frame) return;
    frame_ = std::move(slot_->frame);
    grey = std::move(slot_->grey);
  }
  // Counts deliveries, not camera frames: those overwritten in the slot are not included.
  ++frames_;
  if (state_ == CameraState::starting) setState(CameraState::running);
  frameChanged_.notifyListeners();
  if (!onDetect) return;
  // One detection runs at a time. A newer frame replaces the waiting one, so detection skips
  // frames rather than falling behind.
  if (detecting_) {
    grey_ = std::move(grey);
    greyWaiting_ = true;
    return;
  }
  base::unawaited(detect(std::move(grey)));
}

base::Future<void> CameraController::detect(std::shared_ptr<const images::GreyPicture> picture) {
  // Nobody awaits this coroutine, so it holds the controller itself across the suspension.
  auto self = shared_from_this();
  while (picture) {
    detecting_ = true;
    std::vector<images::FoundBarcode> found;
    try {
      found = co_await images::findBarcodes(picture, settings_.formats);
    } catch (...) {
      // A frame that cannot be read is a frame without codes.
    }
    detecting_ = false;
    // Frees the pixels and ends the loop, unless a waiting frame is put in its place below.
    picture.reset();
    // The stream was stopped during detection, so its result is dropped.
    if (!pipeline_) co_return;
    if (!found.empty()) {
      BarcodeCapture capture;
      // One new code is enough to report the whole frame: with A known and B new, the capture
      // holds both. Known codes last as long as the controller, across stop() and start().
      bool fresh = settings_.detectionSpeed == DetectionSpeed::unrestricted;
      for (auto& b : found) {
        // The insertion must come before the next line, which moves the text away.
        if (reported_.insert(b.text).second) fresh = true;
        capture.barcodes.push_back({.rawValue = std::move(b.text), .format = std::move(b.format)});
      }
      if (fresh && onDetect) onDetect(capture);
      // The handler may have called stop().
      if (!pipeline_) co_return;
    }
    if (std::exchange(greyWaiting_, false)) picture = std::move(grey_);
  }
}

base::Future<std::optional<std::shared_ptr<images::TempPhoto>>> CameraController::takeStill(
    images::PhotoOptions options) {
  // Holds the frame current at the call; frames delivered while the worker runs do not change the
  // still.
  auto frame = frame_;
  if (!frame) co_return std::nullopt;
  const int maxWidth = options.maxWidth, quality = options.jpegQuality;
  co_return co_await images::onReadingWorker<std::optional<std::shared_ptr<images::TempPhoto>>>(
      [frame, maxWidth, quality]() -> std::optional<std::shared_ptr<images::TempPhoto>> {
        GdkPixbuf* pixbuf =
            gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, frame->width, frame->height);
        if (!pixbuf) throw std::runtime_error("The photo could not be made.");
        guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        for (int y = 0; y < frame->height; ++y)
          for (int x = 0; x < frame->width; ++x) {
            const std::uint32_t c = frame->pixels[std::size_t(y) * frame->width + x];
            // Three bytes per pixel without alpha, in rows that the pixbuf may pad, hence its own
            // stride.
            guchar* p = pixels + std::size_t(y) * stride + 3 * x;
            p[0] = (c >> 16) & 0xff, p[1] = (c >> 8) & 0xff, p[2] = c & 0xff;
          }
        if (maxWidth > 0 && frame->width > maxWidth) {
          // Keeps the proportions: 1280 by 720 at maxWidth 800 becomes 800 by 450. The minimum of
          // 1 covers very flat pictures, where 2000 by 1 would round down to 0. Smaller pictures
          // are not enlarged.
          const int height = std::max(1, int(double(frame->height) * maxWidth / frame->width));
          GdkPixbuf* scaled =
              gdk_pixbuf_scale_simple(pixbuf, maxWidth, height, GDK_INTERP_BILINEAR);
          g_object_unref(pixbuf);
          pixbuf = scaled;
          if (!pixbuf) throw std::runtime_error("The photo could not be made.");
        }
        gchar* buffer = nullptr;
        gsize size = 0;
        const std::string q = std::to_string(std::clamp(quality, 1, 100));
        GError* error = nullptr;
        const bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", &error,
                                                     "quality", q.c_str(), nullptr);
        g_object_unref(pixbuf);
        if (!saved) {
          std::string text = error ? error->message : "The photo could not be saved.";
          if (error) g_error_free(error);
          throw std::runtime_error(text);
        }
        // Copied, because the encoder's buffer is GLib's and is freed on the next line.
        files::Bytes bytes(buffer, buffer + size);
        g_free(buffer);
        return std::make_shared<images::TempPhoto>(
            files::PrivateTempDir::instance().createFile("camera-still", ".jpg", bytes));
      });
}

// A file that yields no picture gives an empty capture rather than an error. reported_ is neither
// read nor changed.
base::Future<BarcodeCapture> CameraController::analyzeImage(std::string path) {
  auto picture = co_await images::onReadingWorker<std::optional<images::GreyPicture>>(
      [path] { return images::loadGreyPicture(path); });
  BarcodeCapture capture;
  if (!picture) co_return capture;
  for (auto& b : co_await images::findBarcodes(
           std::make_shared<const images::GreyPicture>(std::move(*picture)), settings_.formats))
    capture.barcodes.push_back({.rawValue = std::move(b.text), .format = std::move(b.format)});
  co_return capture;
}

base::Future<std::optional<std::shared_ptr<images::TempPhoto>>> takePhoto(
    images::PhotoOptions options, std::shared_ptr<CameraController> live) {
  auto streaming = [](const std::shared_ptr<CameraController>& c) {
    return c && (c->state() == CameraState::starting || c->state() == CameraState::running);
  };
  // A camera of its own for the shot when none runs, given a few frames to settle its exposure.
  int frames = 1;
  if (!streaming(live) && available()) {
    live = CameraController::create();
    live->start();
    frames = 8;
  }
  if (streaming(live)) {
    auto settled = std::make_shared<base::Completer<void>>();
    // A raw pointer, because a shared one stored in the controller's own listener would keep it
    // alive. live holds the controller until the listener is removed.
    CameraController* source = live.get();
    const auto listening = live->addListener([source, settled, frames] {
      // Frames go on arriving after the target is reached, and the completer may be completed only
      // once.
      if (!settled->isCompleted() && source->frameCount() >= frames) settled->complete();
    });
    // A camera already running may have enough frames, in which case the wait ends without a new
    // one.
    if (live->frameCount() >= frames) settled->complete();
    try {
      co_await base::timeout(settled->future(), std::chrono::seconds(5));
    } catch (const base::TimeoutError&) {
      // Whatever frame came is the photo.
    }
    live->removeListener(listening);
    // Without a frame after five seconds, control falls through to images::takePhoto. A camera
    // opened here closes when live, its only owner, goes.
    if (live->newestFrame()) co_return co_await live->takeStill(options);
  }
  co_return co_await images::takePhoto(options);
}

}  // namespace camera
