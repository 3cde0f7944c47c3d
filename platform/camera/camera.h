// The device camera for scanning: a live stream through GStreamer (by default v4l2src) whose
// newest frame a FrameView shows, barcode detection of the frames on the picture-reading worker,
// and stills taken from the stream. Without a camera, photos come from the file chooser
// (images::takePhoto) and the controller reports itself unavailable.
//
//   auto camera = camera::CameraController::create({.detectionSpeed =
//   camera::DetectionSpeed::noDuplicates}); camera->onDetect = [](const camera::BarcodeCapture& c)
//   { ... };  // on the main loop camera->start(); ui::FrameView({.source = camera});
//
// The source is a setting (BALTRUNE_CAMERA_SOURCE, a GStreamer pipeline description that ends in
// the raw frames), so tests stream picture files through the same path.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/change_notifier.h"
#include "base/future.h"
#include "engine/widgets/frame_view.h"
#include "platform/images/image_pick.h"
#include "platform/images/picture_reading.h"

typedef struct _GstElement GstElement;

namespace camera {

struct CameraSettings {
  // A pipeline description for gst_parse_launch; empty: no camera.
  std::string source;
  // The process's settings, first read from BALTRUNE_CAMERA_SOURCE, else "v4l2src".
  static CameraSettings& current();
};

// Whether a camera can be opened: a configured source, or for v4l2src a video device present.
bool available();

enum class DetectionSpeed {
  noDuplicates,  // a code already reported is not reported again
  unrestricted,  // every frame in which a code is found
};
enum class TorchState { off, on, automatic, unavailable };
enum class CameraState { stopped, starting, running, unavailable };

struct ScannerSettings {
  DetectionSpeed detectionSpeed = DetectionSpeed::noDuplicates;
  int width = 0, height = 0;  // 0: the camera's own resolution
  bool torchEnabled = false;  // a desktop camera has no torch: ignored
  std::string formats;        // zxing-cpp names as images::barcodesIn takes them; empty: all
};

struct Barcode {
  std::string rawValue;
  std::string format;
};
// One detection report: the codes of one frame, in the order found.
struct BarcodeCapture {
  std::vector<Barcode> barcodes;
};

class CameraController : public ui::FrameSource,
                         public std::enable_shared_from_this<CameraController> {
 public:
  static std::shared_ptr<CameraController> create(ScannerSettings settings = {});
  ~CameraController() override;

  // Opens the source; state() follows. Without a camera the state becomes unavailable at once.
  void start();
  // Closes the source; frames and reports stop. Also on destruction.
  void stop();
  CameraState state() const { return state_; }
  // Why the camera is unavailable (empty otherwise).
  const std::string& error() const { return error_; }
  // Called on the main loop when state() changes.
  std::function<void()> onStateChanged;
  // Called on the main loop with each report the detection speed lets through.
  std::function<void(const BarcodeCapture&)> onDetect;

  TorchState torchState() const { return TorchState::unavailable; }
  void toggleTorch() {}

  // ui::FrameSource: the newest frame, at the settings' resolution.
  ListenerId addListener(std::function<void()> listener) override;
  void removeListener(ListenerId id) override;
  std::shared_ptr<const ui::CanvasImage> newestFrame() const override { return frame_; }

  // The newest frame as a JPEG in the private folder, no wider than options.maxWidth; none before
  // the first frame.
  base::Future<std::optional<std::shared_ptr<images::TempPhoto>>> takeStill(
      images::PhotoOptions options = {});
  // The barcodes of a picture file, as a detection report (the duplicate rule does not apply).
  base::Future<BarcodeCapture> analyzeImage(std::string path);

  // Frames seen since start (tests).
  int frameCount() const { return frames_; }

 private:
  explicit CameraController(ScannerSettings settings) : settings_(std::move(settings)) {}
  struct Slot;
  void setState(CameraState state, std::string error = {});
  void deliver();
  base::Future<void> detect(std::shared_ptr<const images::GreyPicture> picture);
  std::string pipelineDescription() const;

  ScannerSettings settings_;
  CameraState state_ = CameraState::stopped;
  std::string error_;
  base::ChangeNotifier frameChanged_;
  std::shared_ptr<const ui::CanvasImage> frame_;
  std::shared_ptr<const images::GreyPicture> grey_;  // the newest frame, for detection
  bool detecting_ = false;
  bool greyWaiting_ = false;  // a frame came while detection ran
  std::unordered_set<std::string> reported_;
  int frames_ = 0;
  GstElement* pipeline_ = nullptr;
  unsigned busWatch_ = 0;
  std::shared_ptr<Slot> slot_;
};

// One photo for reading: a still of the running camera given (after its first frame), else of a
// camera opened for the shot where one exists, else a picture from the file chooser. None when
// the chooser was cancelled; fails like images::takePhoto.
base::Future<std::optional<std::shared_ptr<images::TempPhoto>>> takePhoto(
    images::PhotoOptions options = {}, std::shared_ptr<CameraController> live = nullptr);

}  // namespace camera
