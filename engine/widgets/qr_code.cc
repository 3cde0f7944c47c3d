#include "engine/widgets/qr_code.h"

#include <qrencode.h>

#include <algorithm>
#include <cmath>

#include "engine/core/theme.h"
#include "engine/widgets/text.h"

namespace ui {
namespace {

// The most any symbol holds (version 40, lowest correction, digits only); longer texts are
// refused before libqrencode sees them.
constexpr std::size_t kMaxCharacters = 7089;

QRecLevel levelFor(QrErrorCorrection level) {
  switch (level) {
    case QrErrorCorrection::low:
      return QR_ECLEVEL_L;
    case QrErrorCorrection::medium:
      return QR_ECLEVEL_M;
    case QrErrorCorrection::quartile:
      return QR_ECLEVEL_Q;
    case QrErrorCorrection::high:
      break;
  }
  return QR_ECLEVEL_H;
}

double luminance(Color c) {
  return 0.2126 * c.red() + 0.7152 * c.green() + 0.0722 * c.blue();
}

}  // namespace

std::optional<QrMatrix> encodeQr(std::string_view text, QrErrorCorrection level) {
  if (text.empty() || text.size() > kMaxCharacters) return std::nullopt;
  QRcode* code = nullptr;
  if (text.find('\0') != std::string_view::npos) {
    // A C string would end at the NUL; the bytes go as they are.
    code = QRcode_encodeData(int(text.size()), reinterpret_cast<const unsigned char*>(text.data()),
                             0, levelFor(level));
  } else {
    // Mixed modes (digits, upper-case alphanumerics, bytes) make the smallest symbol; case
    // sensitive so a URI's lower-case letters survive.
    std::string copy(text);
    code = QRcode_encodeString(copy.c_str(), 0, levelFor(level), QR_MODE_8, 1);
  }
  if (!code) return std::nullopt;
  QrMatrix m{.version = code->version, .size = code->width, .modules = {}};
  std::size_t cells = std::size_t(code->width) * std::size_t(code->width);
  m.modules.resize(cells);
  // Bit 0 of each byte is the module's colour; the other bits describe its role.
  for (std::size_t i = 0; i < cells; ++i) m.modules[i] = code->data[i] & 1;
  QRcode_free(code);
  return m;
}

QrPainter::QrPainter(std::shared_ptr<const QrMatrix> matrix, Color foreground, Color background,
                     int quietZone)
    : matrix_(std::move(matrix)),
      foreground_(foreground),
      background_(background),
      quietZone_(std::max(0, quietZone)) {}

void QrPainter::paint(Canvas& canvas, Size size) {
  double side = std::min(size.width, size.height);
  if (!matrix_ || matrix_->size <= 0 || side <= 0) return;
  int total = matrix_->size + 2 * quietZone_;
  double module = side / total;
  double left = (size.width - side) / 2, top = (size.height - side) / 2;
  canvas.drawRect({left, top, side, side}, {.color = background_});
  // Whole-pixel modules and origin: fractional edges would blur into grey seams between dark
  // neighbours. What is left over widens the light margin.
  if (module >= 1) module = std::floor(module);
  double x0 = (size.width - total * module) / 2, y0 = (size.height - total * module) / 2;
  if (module >= 1) x0 = std::floor(x0), y0 = std::floor(y0);
  x0 += quietZone_ * module;
  y0 += quietZone_ * module;
  // One rectangle a run of dark modules in a row.
  for (int y = 0; y < matrix_->size; ++y) {
    int x = 0;
    while (x < matrix_->size) {
      if (!matrix_->dark(x, y)) {
        ++x;
        continue;
      }
      int start = x;
      while (x < matrix_->size && matrix_->dark(x, y)) ++x;
      canvas.drawRect({x0 + start * module, y0 + y * module, (x - start) * module, module},
                      {.color = foreground_});
    }
  }
}

bool QrPainter::shouldRepaint(const CustomPainter& old) const {
  auto* o = dynamic_cast<const QrPainter*>(&old);
  if (!o) return true;
  bool sameMatrix = o->matrix_ == matrix_ || (o->matrix_ && matrix_ && *o->matrix_ == *matrix_);
  return !sameMatrix || o->foreground_ != foreground_ || o->background_ != background_ ||
         o->quietZone_ != quietZone_;
}

namespace {

class QrCodeViewWidget : public StatefulWidget {
 public:
  QrCodeViewWidget(std::string d, QrCodeViewOptions o)
      : StatefulWidget(o.key), data(std::move(d)), options(std::move(o)) {}
  std::string data;
  QrCodeViewOptions options;
  std::shared_ptr<StateBase> createState() const override;
};

// Encodes once per text and level, not on every build (theme changes rebuild it).
class QrCodeViewState : public State<QrCodeViewWidget> {
 public:
  void initState() override { encode(); }
  void didUpdateWidget(const QrCodeViewWidget& old) override {
    if (old.data != widget().data || old.options.errorCorrection != widget().options.errorCorrection)
      encode();
  }
  Widget build(BuildContext& context) override {
    const QrCodeViewOptions& o = widget().options;
    double side = std::max(0.0, o.size);
    if (!matrix_) {
      if (o.errorBuilder) return o.errorBuilder(context);
      return SizedBox({.width = side,
                       .height = side,
                       .child = Center(Icon(Icons::error, {.size = std::min(48.0, side / 2),
                                                           .color = Theme::of(context).colorScheme.error}))});
    }
    const ColorScheme& scheme = Theme::of(context).colorScheme;
    bool surfaceDarker = luminance(scheme.surface) < luminance(scheme.onSurface);
    Color dark = surfaceDarker ? scheme.surface : scheme.onSurface;
    Color light = surfaceDarker ? scheme.onSurface : scheme.surface;
    return CustomPaint({.painter = std::make_shared<QrPainter>(
                            matrix_, o.foregroundColor.value_or(dark),
                            o.backgroundColor.value_or(light), o.quietZone),
                        .size = {side, side}});
  }

 private:
  void encode() {
    auto m = encodeQr(widget().data, widget().options.errorCorrection);
    matrix_ = m ? std::make_shared<const QrMatrix>(std::move(*m)) : nullptr;
  }
  std::shared_ptr<const QrMatrix> matrix_;
};

std::shared_ptr<StateBase> QrCodeViewWidget::createState() const {
  return std::make_shared<QrCodeViewState>();
}

}  // namespace

Widget QrCodeView(std::string data, QrCodeViewOptions options) {
  return make<QrCodeViewWidget>(std::move(data), std::move(options));
}

}  // namespace ui
