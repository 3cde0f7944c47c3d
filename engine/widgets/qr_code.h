// QR codes: a text encoded as a module matrix (libqrencode) and a view that paints it through
// CustomPaint, so every renderer that paints custom painters shows it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/element.h"
#include "engine/core/geometry.h"
#include "engine/widgets/basic.h"

namespace ui {

// How much of the symbol may be damaged and still read: about 7, 15, 25 and 30 per cent.
enum class QrErrorCorrection { low, medium, quartile, high };

// A symbol's modules row by row, without the quiet zone; true is dark.
struct QrMatrix {
  int version = 0;  // 1..40
  int size = 0;     // modules a side: 17 + 4 * version
  std::vector<bool> modules;
  bool dark(int x, int y) const { return modules[std::size_t(y) * std::size_t(size) + x]; }
  bool operator==(const QrMatrix&) const = default;
};

// The smallest symbol that holds text at the level. Empty when it cannot be made: an empty text,
// or one too long for the largest symbol at that level.
std::optional<QrMatrix> encodeQr(std::string_view text,
                                 QrErrorCorrection level = QrErrorCorrection::medium);

// Paints a matrix centred in the largest square of the canvas, with quietZone light modules
// around it. Modules are whole pixels where the square allows, so edges stay sharp.
class QrPainter : public CustomPainter {
 public:
  QrPainter(std::shared_ptr<const QrMatrix> matrix, Color foreground, Color background,
            int quietZone);
  void paint(Canvas& canvas, Size size) override;
  bool shouldRepaint(const CustomPainter& old) const override;

 private:
  std::shared_ptr<const QrMatrix> matrix_;
  Color foreground_, background_;
  int quietZone_;
};

struct QrCodeViewOptions {
  Key key;
  double size = 200;  // the square's side
  // Defaults: the theme's surface and on-surface colours, the darker one for the modules, since
  // many readers do not take light modules on dark.
  std::optional<Color> foregroundColor;
  std::optional<Color> backgroundColor;
  int quietZone = 4;  // modules of light margin; readers need some
  QrErrorCorrection errorCorrection = QrErrorCorrection::medium;
  // Shown instead of the code when the data cannot be encoded; an error icon by default.
  std::function<Widget(BuildContext&)> errorBuilder;
};
// A square "CustomPaint" showing data as a QR code.
Widget QrCodeView(std::string data, QrCodeViewOptions options = {});

}  // namespace ui
