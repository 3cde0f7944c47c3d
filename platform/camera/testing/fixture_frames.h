// A camera source for tests: picture files streamed in a loop through the camera's own pipeline,
// each a QR code of one text on white (an empty text makes a blank frame).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "engine/layout/cairo_canvas.h"
#include "engine/widgets/qr_code.h"
#include "platform/camera/camera.h"

namespace camera::testing {

class WhiteFrame : public ui::CustomPainter {
 public:
  explicit WhiteFrame(std::shared_ptr<ui::CustomPainter> code) : code_(std::move(code)) {}
  void paint(ui::Canvas& canvas, ui::Size size) override {
    canvas.drawRect({0, 0, size.width, size.height}, {.color = ui::Colors::white});
    if (code_) code_->paint(canvas, size);
  }

 private:
  std::shared_ptr<ui::CustomPainter> code_;
};

// A folder of the running test's own: ctest runs each test as a process of its own, in parallel.
inline std::string testFolder(const std::string& stem) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return ::testing::TempDir() + stem + "-" + (test ? test->name() : "") + "-" +
         std::to_string(::getpid());
}

// Writes the frames into dir and returns the source that streams them at fps.
inline std::string writeFixtureFrames(const std::string& dir, const std::vector<std::string>& texts,
                                      ui::Size size = {640, 480}, int fps = 30) {
  std::filesystem::create_directories(dir);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::shared_ptr<ui::CustomPainter> code;
    if (!texts[i].empty()) {
      auto matrix = ui::encodeQr(texts[i]);
      if (!matrix) throw std::logic_error("no QR code for " + texts[i]);
      code = std::make_shared<ui::QrPainter>(std::make_shared<const ui::QrMatrix>(*matrix),
                                             ui::Colors::black, ui::Colors::white, 4);
    }
    WhiteFrame frame(code);
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%03zu.png", i);
    if (!ui::renderToPngFile(dir + name, size, frame))
      throw std::runtime_error("frame not written");
  }
  return "multifilesrc location=" + dir +
         "/frame-%03d.png index=0 stop-index=" + std::to_string(texts.size() - 1) +
         " loop=true caps=image/png,framerate=" + std::to_string(fps) + "/1 ! pngdec";
}

// Puts the setting back when the test ends.
class CameraSourceScope {
 public:
  explicit CameraSourceScope(std::string source)
      : saved_(std::exchange(CameraSettings::current().source, std::move(source))) {}
  ~CameraSourceScope() { CameraSettings::current().source = saved_; }

 private:
  std::string saved_;
};

}  // namespace camera::testing
