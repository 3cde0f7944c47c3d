// The camera over a real GStreamer pipeline fed with picture files: frames at the mode's size,
// detection on the reading worker with the mode's formats and duplicate rule, stills, and a
// machine without a camera.
#include "platform/camera/camera.h"

#include <dlfcn.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "base/run_loop.h"
#include "platform/camera/testing/fixture_frames.h"

namespace camera {
namespace {

using testing::CameraSourceScope;
using testing::writeFixtureFrames;

// Real time passes: the frames come from GStreamer's own threads.
bool waitFor(const std::function<bool()>& done,
             std::chrono::seconds limit = std::chrono::seconds(20)) {
  // A steady clock, so that a change of the system time cannot shorten or stretch the limit.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // The pause gives the streaming threads time to work; the drain then runs the calls they
    // queued, so handlers run on the test's own thread.
    g_usleep(5000);
    base::drainPendingTasks();
  }
  return true;
}

class CameraTest : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string frames(const std::vector<std::string>& texts, ui::Size size = {640, 480}) {
    return writeFixtureFrames(dir_, texts, size);
  }
  const std::string dir_ = testing::testFolder("camera_test_frames");
};

TEST_F(CameraTest, FramesComeAtTheModesSizeAndEachCodeIsReportedOnce) {
  CameraSourceScope source(frames({"", "BTR:P:42", "", "BTR:P:42"}));
  // GStreamer is opened with the camera's first use, not with the program.
  auto loaded = [] { return dlopen(GSTREAMER_LIBRARY, RTLD_LAZY | RTLD_NOLOAD) != nullptr; };
  // Holds only while nothing earlier in this process has opened GStreamer, so this check depends
  // on running before other uses of the camera.
  EXPECT_FALSE(loaded());
  ASSERT_TRUE(available());
  EXPECT_TRUE(loaded());
  auto camera = CameraController::create({.width = 320, .height = 240});
  std::vector<BarcodeCapture> reports;
  camera->onDetect = [&](const BarcodeCapture& c) { reports.push_back(c); };
  int repaints = 0;
  camera->addListener([&] { ++repaints; });
  camera->start();
  ASSERT_TRUE(waitFor([&] { return camera->frameCount() >= 40; })) << camera->error();
  EXPECT_EQ(camera->state(), CameraState::running);
  ASSERT_TRUE(camera->newestFrame());
  EXPECT_EQ(camera->newestFrame()->width, 320);
  EXPECT_EQ(camera->newestFrame()->height, 240);
  // deliver() counts a frame and notifies once for it. The numbers agree because the listener was
  // added before start().
  EXPECT_EQ(repaints, camera->frameCount());
  // The text is in two of the four pictures and the stream repeats them, yet the controller
  // remembers it after the first report.
  ASSERT_EQ(reports.size(), 1u) << "the looped code is new only once";
  ASSERT_EQ(reports[0].barcodes.size(), 1u);
  EXPECT_EQ(reports[0].barcodes[0].rawValue, "BTR:P:42");
  EXPECT_EQ(reports[0].barcodes[0].format, "QRCode");
  EXPECT_EQ(camera->torchState(), TorchState::unavailable);

  camera->stop();
  EXPECT_EQ(camera->state(), CameraState::stopped);
  const int seen = camera->frameCount();
  // Leaves time for a late frame, then runs whatever is still queued; deliver() must find no slot
  // and leave the count alone.
  g_usleep(200000);
  base::drainPendingTasks();
  EXPECT_EQ(camera->frameCount(), seen) << "no frame after stop";
}

TEST_F(CameraTest, UnrestrictedReportsEveryFrameAndOnlyTheModesFormatsAreRead) {
  CameraSourceScope source(frames({"1FTFW1ET9DFC10312"}));
  auto every = CameraController::create({.detectionSpeed = DetectionSpeed::unrestricted});
  int reports = 0;
  every->onDetect = [&](const BarcodeCapture&) { ++reports; };
  every->start();
  // The same text comes each time, so under the default duplicate rule the count would stay at 1
  // and this wait would run out.
  EXPECT_TRUE(waitFor([&] { return reports >= 3; }));
  every->stop();

  auto linearOnly = CameraController::create({.formats = "Code39|Code128"});
  int linearReports = 0;
  linearOnly->onDetect = [&](const BarcodeCapture&) { ++linearReports; };
  linearOnly->start();
  // Waiting for frames rather than for a report gives detection its chance, so that the zero below
  // means something.
  ASSERT_TRUE(waitFor([&] { return linearOnly->frameCount() >= 20; }));
  EXPECT_EQ(linearReports, 0) << "a QR code is not among the formats";
}

TEST_F(CameraTest, AStillIsAJpegOfTheNewestFrameNoWiderThanAskedAndGoesWithItsHolder) {
  CameraSourceScope source(frames({"BTR:L:7"}, {1280, 720}));
  auto camera = CameraController::create();
  // takeStill() answers with nothing, and without an exception, while no frame has been delivered.
  EXPECT_FALSE(base::runUntil(camera->takeStill())) << "no frame yet";
  camera->start();
  ASSERT_TRUE(waitFor([&] { return camera->frameCount() >= 2; }));
  auto still = base::runUntil(camera->takeStill({.maxWidth = 800, .jpegQuality = 95}));
  ASSERT_TRUE(still && *still);
  const std::string path = (*still)->path();
  int width = 0, height = 0;
  GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path.c_str(), &width, &height);
  ASSERT_TRUE(format);
  gchar* name = gdk_pixbuf_format_get_name(format);
  EXPECT_STREQ(name, "jpeg");
  // The format name is a newly allocated string that the caller frees.
  g_free(name);
  EXPECT_EQ(width, 800);
  // 720 * 800 / 1280 = 450, the proportions of the 1280 by 720 source.
  EXPECT_EQ(height, 450);
  auto capture = base::runUntil(camera->analyzeImage(path));
  ASSERT_EQ(capture.barcodes.size(), 1u);
  EXPECT_EQ(capture.barcodes[0].rawValue, "BTR:L:7");
  // This drops the last holder of the photo, and the file must go with it.
  still->reset();
  EXPECT_FALSE(std::filesystem::exists(path));

  // A photo taker without a camera of its own opens one for the shot.
  camera->stop();
  // No live camera is passed, so takePhoto() starts its own from the same source and waits for
  // eight frames before taking the still.
  auto photo = base::runUntil(takePhoto({.maxWidth = 640, .jpegQuality = 95}));
  ASSERT_TRUE(photo && *photo);
  ASSERT_TRUE(gdk_pixbuf_get_file_info((*photo)->path().c_str(), &width, &height));
  EXPECT_EQ(width, 640);
}

TEST_F(CameraTest, WithoutACameraOrWithABrokenSourceTheControllerIsUnavailable) {
  // The sources fail at different stages: an unknown element is refused when the description is
  // parsed, while missing picture files are noticed only once the pipeline is started. waitFor
  // covers an error that arrives later over the bus.
  for (const char* source :
       {"", "no_such_element_anywhere", "multifilesrc location=/nonexistent/x-%03d.png ! pngdec"}) {
    SCOPED_TRACE(source);
    CameraSourceScope scope(source);
    auto camera = CameraController::create();
    int changes = 0;
    camera->onStateChanged = [&] { ++changes; };
    camera->start();
    EXPECT_TRUE(waitFor([&] { return camera->state() == CameraState::unavailable; }));
    EXPECT_FALSE(camera->error().empty());
    // The number depends on the stage. A parse error changes the state once; a failure after
    // starting goes through starting, stopped and unavailable, which makes three.
    EXPECT_GE(changes, 1);
    EXPECT_FALSE(camera->newestFrame());
  }
  CameraSourceScope none("");
  EXPECT_FALSE(available());
}

}  // namespace
}  // namespace camera
