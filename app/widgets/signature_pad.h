// A drawing surface for a handwritten signature, rendered to a PNG data URL, and a read-only
// box that shows such an image again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "engine/core/geometry.h"
#include "engine/core/key.h"
#include "engine/core/pointer.h"
#include "engine/core/widget.h"

namespace app {

inline constexpr double kSignaturePadHeight = 140;
inline constexpr double kSignatureImagePixelRatio = 2.0;

struct SignaturePadProps {
  // Reach the pad's state through a ui::GlobalKey<SignaturePadState> given here.
  ui::Key key;
  double height = kSignaturePadHeight;
};

class SignaturePad : public ui::StatefulWidget {
 public:
  explicit SignaturePad(SignaturePadProps props);
  SignaturePadProps props;
  std::shared_ptr<ui::StateBase> createState() const override;
};

ui::Widget signaturePad(SignaturePadProps props);

class SignaturePadState : public ui::State<SignaturePad> {
 public:
  using Stroke = std::vector<ui::Offset>;

  // A finished stroke or the one being drawn has at least two points.
  bool hasDrawing() const;
  void clear();
  // What the pad shows as "data:image/png;base64,…" at twice its size; null without a drawing or
  // when the image cannot be made.
  base::Future<std::optional<std::string>> toPngDataUrl();

  // Points are local to the drawing area.
  void startStroke(ui::Offset point);
  void extendStroke(ui::Offset point);
  void endStroke();

  const std::vector<Stroke>& strokes() const { return strokes_; }
  const Stroke& currentStroke() const { return current_; }

  ui::Widget build(ui::BuildContext& context) override;

 private:
  std::optional<ui::Offset> toLocal(const ui::PointerEvent& e) const;
  std::optional<ui::Size> drawingSize() const;

  std::vector<Stroke> strokes_;
  Stroke current_;
  ui::GlobalKey<> boundaryKey_;
  double lastWidth_ = 0;               // as the layout reported it
  ui::Color borderColor_{0x1f000000};  // the theme's divider colour at the last build
};

// The bytes of a PNG data URL (or of bare Base64 text): what follows the last comma, decoded.
// None when that is not Base64.
std::optional<std::vector<std::uint8_t>> decodeSignatureImage(const std::string& dataUrl);

// "data:image/png;base64," followed by the Base64 of bytes.
std::string pngDataUrl(const std::vector<std::uint8_t>& bytes);

struct SignatureImagePreviewProps {
  ui::Key key;
  std::string dataUrl;
  double height = 80;
};

// The image on a white, bordered, rounded box of that height and the full width, scaled to fit;
// nothing, taking no space, when the text is not an image.
ui::Widget SignatureImagePreview(SignatureImagePreviewProps props);

}  // namespace app
