/*
 * Collects pointer strokes in a widget state, paints them live and renders the same strokes to a
 * PNG data URL; it also decodes such a URL and shows it in a read-only box. Pointer events are
 * turned into local points that grow the current stroke, and a release moves that stroke into the
 * finished list. The live pad and the export share one painter, so both treat strokes alike.
 * Building also records the border colour, and layout the width, which the export reads later, so
 * an export follows at least one build.
 */
#include "app/widgets/signature_pad.h"

#include <glib.h>

#include <limits>
#include <utility>

#include "engine/core/binding.h"
#include "engine/core/builders.h"
#include "engine/core/theme.h"
#include "engine/layout/cairo_canvas.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/layout_builder.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

// Shared by the live pad, the exported frame and the preview, so that their outlines match.
constexpr double kCornerRadius = 8;
constexpr double kStrokeWidth = 2.5;

// Paints the strokes of at least two points; with a frame also the white ground and the border,
// as the exported image shows them.
class SignaturePainter : public CustomPainter {
 public:
  // The live pad passes no border, because its Container already draws the ground and the line;
  // the export passes the colour and gets both from here.
  SignaturePainter(std::vector<SignaturePadState::Stroke> strokes, std::optional<Color> border)
      : strokes_(std::move(strokes)), border_(border) {}

  void paint(Canvas& canvas, Size size) override {
    const Rect all{0, 0, size.width, size.height};
    if (border_) {
      canvas.drawRRect(all, kCornerRadius, {.color = Colors::white});
      canvas.save();
      // Keeps strokes out of the rounded corners. The clip lasts until the restore below, which is
      // under the same condition, so save and restore stay paired.
      canvas.clipRRect(all, kCornerRadius);
    }
    for (const auto& stroke : strokes_) {
      // A lone tap leaves no mark. This is the same limit of two points that hasDrawing uses, so
      // what counts as a drawing is also what can be seen.
      if (stroke.size() < 2) continue;
      canvas.drawPath(
          stroke, false,
          {.color = Colors::black, .strokeWidth = kStrokeWidth, .cap = Canvas::StrokeCap::round});
    }
    if (border_) {
      // Ends the clip before the border is drawn, so that the line lies over any stroke that
      // reaches the edge.
      canvas.restore();
      // Inset by half the line so the whole pixel falls inside the image.
      canvas.drawRRect({0.5, 0.5, size.width - 1, size.height - 1}, kCornerRadius,
                       {.color = *border_, .strokeWidth = 1});
    }
  }

  bool shouldRepaint(const CustomPainter& old) const override {
    auto* o = dynamic_cast<const SignaturePainter*>(&old);
    // Strokes are compared point by point, so one more point in the current stroke is enough to
    // repaint. An old painter of another type also repaints.
    return !o || o->strokes_ != strokes_ || o->border_ != border_;
  }

 private:
  std::vector<SignaturePadState::Stroke> strokes_;
  std::optional<Color> border_;
};

// The drawing area's own element, so that the state can find where it lies.
class DrawingBoundary : public StatelessWidget {
 public:
  DrawingBoundary(Key key, Widget child)
      : StatelessWidget(std::move(key)), child_(std::move(child)) {}
  Widget build(BuildContext&) const override { return child_; }

 private:
  Widget child_;
};

// The padding sign is left out on purpose: decodeSignatureImage counts it apart and accepts it
// only at the end.
bool isBase64Char(char c) {
  return g_ascii_isalnum(c) || c == '+' || c == '/';
}

}  // namespace

SignaturePad::SignaturePad(SignaturePadProps p) : StatefulWidget(p.key), props(std::move(p)) {}

std::shared_ptr<StateBase> SignaturePad::createState() const {
  return std::make_shared<SignaturePadState>();
}

Widget signaturePad(SignaturePadProps props) {
  return make<SignaturePad>(std::move(props));
}

// Counts the stroke still being drawn, so the hint goes away at the second point of a drag and not
// only at its release.
bool SignaturePadState::hasDrawing() const {
  if (current_.size() >= 2) return true;
  for (const auto& s : strokes_)
    if (s.size() >= 2) return true;
  return false;
}

// Drops the unfinished stroke too. If the pointer is still down, its further moves draw nothing
// until the next press, because the move handler ignores an empty current stroke.
void SignaturePadState::clear() {
  setState([this] {
    strokes_.clear();
    current_.clear();
  });
}

void SignaturePadState::startStroke(Offset point) {
  // Replaces whatever was there: a stroke that never got its release is discarded, not finished.
  setState([&] { current_ = {point}; });
}

// Called on an empty current stroke this would begin one. The guard against that sits in the move
// handler of build, not here.
void SignaturePadState::extendStroke(Offset point) {
  setState([&] {
    Stroke next = current_;
    next.push_back(point);
    current_ = std::move(next);
  });
}

void SignaturePadState::endStroke() {
  // A release without a stroke, as after Clear during a press, stores nothing and asks for no
  // rebuild.
  if (current_.empty()) return;
  setState([&] {
    // A single point is stored as well. It is neither painted nor counted, but strokes() does
    // return it.
    strokes_.push_back(current_);
    current_.clear();
  });
}

// Subtracts the area's corner from the event position: with the area at (20, 100), an event at
// (50, 130) becomes (30, 30). None while the boundary is not in the tree.
std::optional<Offset> SignaturePadState::toLocal(const PointerEvent& e) const {
  BuildContext* c = boundaryKey_.currentContext();
  if (!c) return std::nullopt;
  if (auto r = laidOutRect(c->element()))
    return Offset{e.position.dx - r->left, e.position.dy - r->top};
  // Not laid out by the engine: the host tells where it is on the area's own listener.
  return e.localPosition;
}

// Prefers the laid-out rectangle of the boundary. Without a usable one it combines the width last
// seen by the LayoutBuilder with the height prop; zero means no bounded width has been reported
// yet, and then there is no size.
std::optional<Size> SignaturePadState::drawingSize() const {
  BuildContext* c = boundaryKey_.currentContext();
  if (!c) return std::nullopt;
  if (auto r = laidOutRect(c->element()); r && r->width > 0 && r->height > 0)
    return Size{r->width, r->height};
  if (lastWidth_ > 0) return Size{lastWidth_, widget().props.height};
  return std::nullopt;
}

// All the work is done before returning, so the future is ready on every path and callers need not
// wait.
base::Future<std::optional<std::string>> SignaturePadState::toPngDataUrl() {
  using Result = std::optional<std::string>;
  if (!hasDrawing()) return base::Future<Result>::ready(std::nullopt);
  auto size = drawingSize();
  if (!size) return base::Future<Result>::ready(std::nullopt);
  // Works on a copy, so adding the unfinished stroke for the image does not finish it on the pad.
  std::vector<Stroke> all = strokes_;
  if (!current_.empty()) all.push_back(current_);
  SignaturePainter painter(std::move(all), borderColor_);
  // The painter keeps working in pad units and the ratio scales the result: a pad of 300 by 140
  // gives an image of 600 by 280.
  auto png = renderToPng(*size, painter, kSignatureImagePixelRatio);
  if (!png || png->empty()) return base::Future<Result>::ready(std::nullopt);
  return base::Future<Result>::ready(pngDataUrl(*png));
}

Widget SignaturePadState::build(BuildContext& context) {
  const ThemeData& theme = Theme::of(context);
  // Kept for toPngDataUrl, so the exported border has the colour of the pad as last built.
  borderColor_ = theme.dividerColor;
  const double height = widget().props.height;
  std::vector<Stroke> shown = strokes_;
  if (!current_.empty()) shown.push_back(current_);
  const bool drawn = hasDrawing();

  auto self = selfAs<SignaturePadState>();
  // The handlers below hold the state weakly, so the widgets that the state builds do not in turn
  // keep it alive.
  std::weak_ptr<SignaturePadState> weak = self;
  // Common path for press and move: the event is dropped when the state is gone or unmounted, or
  // when no local position can be found.
  auto at = [weak](const PointerEvent& e, auto&& use) {
    auto s = weak.lock();
    if (!s || !s->mounted()) return;
    if (auto p = s->toLocal(e)) use(*s, *p);
  };

  std::vector<Widget> layers{
      CustomPaint({.painter = std::make_shared<SignaturePainter>(std::move(shown), std::nullopt),
                   .size = Size{std::numeric_limits<double>::infinity(), height}})};
  if (!drawn) {
    TextStyle hint = theme.textTheme.bodySmall;
    // The area stays white in a dark theme, where the theme's own text colour is light.
    const Color ink =
        theme.brightness == Brightness::dark ? Colors::black : theme.colorScheme.onSurface;
    hint.color = ink.withOpacity(0.6);
    layers.push_back(Center(Text("Sign here", {.style = hint})));
  }

  // The release handler takes no position, so a stroke ends at its last press or move point.
  Widget area = Listener({
      .key = ValueKey("signature-pad-area"),
      .onPointerDown =
          [at](const PointerEvent& e) {
            at(e, [](SignaturePadState& s, Offset p) { s.startStroke(p); });
          },
      .onPointerMove =
          [at](const PointerEvent& e) {
            at(e, [](SignaturePadState& s, Offset p) {
              // A move without a press (hover) draws nothing.
              if (!s.current_.empty()) s.extendStroke(p);
            });
          },
      .onPointerUp =
          [weak](const PointerEvent&) {
            if (auto s = weak.lock(); s && s->mounted()) s->endStroke();
          },
      .child = Container({
          .decoration =
              BoxDecoration{.color = Colors::white,
                            .border = Border::all({.color = theme.dividerColor, .width = 1}),
                            .borderRadius = BorderRadius::circular(kCornerRadius)},
          .height = height,
          .child = ClipRRect({.borderRadius = BorderRadius::circular(kCornerRadius),
                              .child = Stack({.children = std::move(layers)})}),
      }),
  });

  Widget measured = LayoutBuilder({.builder = [weak, area](BuildContext&, const BoxConstraints& c) {
    // Stored without setState, since this runs during layout and nothing on screen depends on the
    // value; only drawingSize reads it.
    if (auto s = weak.lock(); s && c.hasBoundedWidth()) s->lastWidth_ = c.maxWidth;
    return area;
  }});

  // The Clear button stays outside the boundary, so its height is not part of the exported size or
  // of the local coordinates. With nothing drawn it gets a null handler, which disables it.
  return Column({
      .crossAxisAlignment = CrossAxisAlignment::stretch,
      .children =
          {
              make<DrawingBoundary>(boundaryKey_, std::move(measured)),
              Align({.alignment = Alignments::centerRight,
                     .child = TextButton({
                         .key = ValueKey("signature-pad-clear"),
                         .onPressed = drawn ? std::function<void()>([weak] {
                           if (auto s = weak.lock(); s && s->mounted()) s->clear();
                         })
                                            : nullptr,
                         .child = Row({.mainAxisSize = MainAxisSize::min,
                                       .children = {Icon(Icons::refresh, {.size = 18}),
                                                    SizedBox({.width = 8}), Text("Clear")}}),
                     })}),
          },
  });
}

std::optional<std::vector<std::uint8_t>> decodeSignatureImage(const std::string& dataUrl) {
  // Without a comma the whole text is taken as Base64; with one, the prefix before it is not
  // checked.
  const auto comma = dataUrl.rfind(',');
  std::string text = comma == std::string::npos ? dataUrl : dataUrl.substr(comma + 1);
  // Strict standard Base64: GLib's decoder skips what it does not know instead of refusing it.
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  // At most two signs count as padding, so "TQ==" has two and the loop checks "TQ". In "T===" the
  // third sign is left for the loop, which refuses it. The length is at least four here, so the
  // index cannot go below zero.
  std::size_t pad = 0;
  while (pad < 2 && text[text.size() - 1 - pad] == '=') ++pad;
  for (std::size_t i = 0; i + pad < text.size(); ++i)
    if (!isBase64Char(text[i])) return std::nullopt;
  gsize len = 0;
  guchar* raw = g_base64_decode(text.c_str(), &len);
  // Copied by length, not as a C string, because image bytes may contain zeros. The GLib buffer
  // belongs to the caller and is freed right after.
  std::vector<std::uint8_t> out(raw, raw + len);
  g_free(raw);
  if (out.empty()) return std::nullopt;
  return out;
}

std::string pngDataUrl(const std::vector<std::uint8_t>& bytes) {
  // GLib writes the text without line breaks, which matters because decodeSignatureImage refuses
  // them. The bytes are not checked to be a PNG.
  gchar* b64 = g_base64_encode(bytes.data(), bytes.size());
  std::string out = std::string("data:image/png;base64,") + b64;
  g_free(b64);
  return out;
}

Widget SignatureImagePreview(SignatureImagePreviewProps p) {
  auto bytes = decodeSignatureImage(p.dataUrl);
  // Base64 that is no image takes no space either, rather than an empty frame.
  if (!bytes || !isDecodableImage(*bytes)) return SizedBoxShrink();
  // Decoded once per call and shared by the builder, so a rebuild for a new theme does not decode
  // the Base64 again.
  auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
  const double height = p.height;
  return Builder(
      {.key = p.key, .builder = [shared, height](BuildContext& context) {
         const ThemeData& theme = Theme::of(context);
         return Container({
             .decoration =
                 BoxDecoration{.color = Colors::white,
                               .border = Border::all({.color = theme.dividerColor, .width = 1}),
                               .borderRadius = BorderRadius::circular(kCornerRadius)},
             .width = std::numeric_limits<double>::infinity(),
             .height = height,
             .child = ClipRRect(
                 {.borderRadius = BorderRadius::circular(kCornerRadius),
                  .child = ImageMemory(
                      shared, {.fit = BoxFit::contain,
                               .errorBuilder = [](BuildContext&) { return SizedBoxShrink(); }})}),
         });
       }});
}

}  // namespace app
