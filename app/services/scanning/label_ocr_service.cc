/*
 * Takes a photo of a label and reads it into barcode and text: capture gets the picture and hands
 * its path to readFile, which swallows reading errors, while picker errors pass through.
 */
#include "app/services/scanning/label_ocr_service.h"

#include <exception>

#include "platform/camera/camera.h"
#include "platform/images/picture_reading.h"

namespace app {

LabelOcrService& LabelOcrService::instance() {
  static LabelOcrService* service = new LabelOcrService();
  return *service;
}

base::Future<ScannedLabel> LabelOcrService::readFile(std::string path) {
  ScannedLabel label;
  try {
    const images::PictureReading reading = co_await images::readPicture(std::move(path));
    label.barcode = reading.barcode;
    label.text = reading.text;
  } catch (const std::exception&) {
    // A reading that fails leaves the label empty; the caller asks for another photo.
  }
  co_return label;
}

base::Future<std::optional<ScannedLabel>> LabelOcrService::capture() {
  if (auto& standIn = captureStandInForTesting()) co_return co_await standIn();
  const auto photo = co_await camera::takePhoto(
      {.title = "Photograph the label", .maxWidth = 2560, .jpegQuality = 95});
  // Cancelling gives none, unlike an unreadable photo, which gives an empty label.
  if (!photo) co_return std::nullopt;
  // Awaited here so that the photo stays held in this coroutine's frame until the reading has
  // finished.
  co_return co_await readFile((*photo)->path());
}

LabelOcrService::CaptureStandIn& LabelOcrService::captureStandInForTesting() {
  static CaptureStandIn* standIn = new CaptureStandIn();
  return *standIn;
}

}  // namespace app
