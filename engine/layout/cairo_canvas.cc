/*
 * Canvas calls become Cairo paths that are painted at once: the shape methods start a new path,
 * build it and hand it to finish, which strokes or fills it. Text and images paint themselves
 * without finish. Clips last until a matching restore, and saved_ counts the open saves so that
 * the destructor can end them. renderToPng wraps a canvas around an in-memory surface and
 * renderToPngFile writes its bytes to disk. decodeCanvasImage yields pixels with straight alpha,
 * which drawImageRect premultiplies for Cairo.
 */
#include "engine/layout/cairo_canvas.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/layout/text_pango.h"
#include "engine/widgets/image_decoding.h"

namespace ui {
namespace {

// Cairo takes channels from 0 to 1, so a red of 51 becomes 0.2; the opacity is passed on
// undivided.
void setColour(cairo_t* cr, Color c) {
  cairo_set_source_rgba(cr, c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.opacity());
}

// Leaves the outline as the current path for the caller to fill, stroke or clip. The radius is
// held to half the shorter side: 100 on a 20 by 20 rect becomes 10, a circle.
void roundedRectPath(cairo_t* cr, Rect r, double radius) {
  double rad = std::clamp(radius, 0.0, std::min(r.width, r.height) / 2);
  cairo_new_path(cr);
  if (rad <= 0) {
    cairo_rectangle(cr, r.left, r.top, r.width, r.height);
    return;
  }
  double x0 = r.left, y0 = r.top, x1 = r.left + r.width, y1 = r.top + r.height;
  // With y pointing down, angles grow clockwise: top right, bottom right, bottom left, top left.
  // cairo_arc draws a line from the previous arc's end, which makes three of the sides; closing
  // the path adds the top one.
  cairo_arc(cr, x1 - rad, y0 + rad, rad, -M_PI / 2, 0);
  cairo_arc(cr, x1 - rad, y1 - rad, rad, 0, M_PI / 2);
  cairo_arc(cr, x0 + rad, y1 - rad, rad, M_PI / 2, M_PI);
  cairo_arc(cr, x0 + rad, y0 + rad, rad, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Cairo hands over the PNG in pieces, in order; closure is the vector given to
// cairo_surface_write_to_png_stream.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Ends clips a painter left open. The context is not owned here, but it must still be alive if any
// save is open.
CairoCanvas::~CairoCanvas() {
  while (saved_ > 0) restore();
}

// Stroking and filling both consume the path. The line width is measured in the scale in force at
// this point, so a temporary scale must be restored first.
void CairoCanvas::finish(const Paint& p) {
  setColour(cr_, p.color);
  if (p.strokeWidth > 0) {
    cairo_set_line_width(cr_, p.strokeWidth);
    cairo_set_line_cap(cr_, p.cap == StrokeCap::round    ? CAIRO_LINE_CAP_ROUND
                            : p.cap == StrokeCap::square ? CAIRO_LINE_CAP_SQUARE
                                                         : CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cr_);
  } else {
    cairo_fill(cr_);
  }
}

void CairoCanvas::drawLine(Offset a, Offset b, const Paint& p) {
  cairo_new_path(cr_);
  cairo_move_to(cr_, a.dx, a.dy);
  cairo_line_to(cr_, b.dx, b.dy);
  // A line has no inside: a zero width still draws a hairline.
  Paint stroke = p;
  // The width is in canvas units: under a scale of 2 this line is two device pixels thick.
  if (stroke.strokeWidth <= 0) stroke.strokeWidth = 1;
  finish(stroke);
}

void CairoCanvas::drawRect(Rect r, const Paint& p) {
  cairo_new_path(cr_);
  cairo_rectangle(cr_, r.left, r.top, r.width, r.height);
  finish(p);
}

void CairoCanvas::drawCircle(Offset c, double radius, const Paint& p) {
  cairo_new_path(cr_);
  // Without the new path above, cairo_arc would first draw a line from any point left over to the
  // start of the circle.
  cairo_arc(cr_, c.dx, c.dy, radius, 0, 2 * M_PI);
  finish(p);
}

void CairoCanvas::drawPath(const std::vector<Offset>& points, bool close, const Paint& p) {
  if (points.empty()) return;
  cairo_new_path(cr_);
  cairo_move_to(cr_, points[0].dx, points[0].dy);
  for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].dx, points[i].dy);
  // Closing matters to strokes, which gain the last side and a join; a fill closes open paths by
  // itself.
  if (close) cairo_close_path(cr_);
  finish(p);
}

// The point given is the top left corner of the laid out text, not its baseline.
void CairoCanvas::drawText(Offset at, const std::string& text, const TextStyle& style) {
  PangoLayout* layout = pango_cairo_create_layout(cr_);
  pango_layout_set_text(layout, text.c_str(), int(text.size()));
  PangoFontDescription* font = fontFor(style);
  // Pango's own default is a serif face; labels without a family read like the window's text.
  if (!style.fontFamily) pango_font_description_set_family(font, "Sans");
  pango_layout_set_font_description(layout, font);
  // The layout keeps its own copy of the description, so this one can go before the text is shown.
  pango_font_description_free(font);
  setColour(cr_, style.color.value_or(Colors::black));
  cairo_move_to(cr_, at.dx, at.dy);
  pango_cairo_show_layout(cr_, layout);
  g_object_unref(layout);
}

void CairoCanvas::drawArc(Rect o, double start, double sweep, bool useCenter, const Paint& p) {
  // A zero scale would put the whole context into an error state, and later drawing would be lost
  // too.
  if (o.width <= 0 || o.height <= 0) return;
  cairo_new_path(cr_);
  cairo_save(cr_);
  // An oval is a unit circle scaled; the stroke is set after restoring so it keeps its width.
  cairo_translate(cr_, o.left + o.width / 2, o.top + o.height / 2);
  cairo_scale(cr_, o.width / 2, o.height / 2);
  // Starting at the centre makes the arc add the first radius, and closing the path adds the
  // second: a pie slice.
  if (useCenter) cairo_move_to(cr_, 0, 0);
  // cairo_arc adds full turns to the end angle until it is past the start, so a sweep of -90
  // degrees would come out as 270 the other way.
  if (sweep >= 0)
    cairo_arc(cr_, 0, 0, 1, start, start + sweep);
  else
    cairo_arc_negative(cr_, 0, 0, 1, start, start + sweep);
  if (useCenter) cairo_close_path(cr_);
  // The path is not part of the saved state: its points stay where the scale put them.
  cairo_restore(cr_);
  finish(p);
}

void CairoCanvas::drawRRect(Rect r, double radius, const Paint& p) {
  roundedRectPath(cr_, r, radius);
  finish(p);
}

void CairoCanvas::drawImageRect(const CanvasImage& image, Rect dst) {
  if (image.width <= 0 || image.height <= 0 || dst.width <= 0 || dst.height <= 0 ||
      image.pixels.size() < std::size_t(image.width) * std::size_t(image.height))
    return;
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  // Cairo reports failure through an error surface, not null, and that surface has to be released
  // as well.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return;
  }
  unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
    for (int x = 0; x < image.width; ++x) {
      std::uint32_t c = image.pixels[std::size_t(y) * image.width + x];
      std::uint32_t a = c >> 24;
      if (a == 0xff) {  // opaque (every camera frame): already premultiplied
        row[x] = c;
        continue;
      }
      // Rounds to the nearest step: white at alpha 128 gives (255 * 128 + 127) / 255 = 128. The
      // result never exceeds the alpha, as premultiplied pixels require.
      auto pre = [a](std::uint32_t v) { return (v * a + 127) / 255; };
      row[x] =
          (a << 24) | (pre((c >> 16) & 0xff) << 16) | (pre((c >> 8) & 0xff) << 8) | pre(c & 0xff);
    }
  }
  // Cairo must be told that the pixels were written behind its back before it draws from them.
  cairo_surface_mark_dirty(surface);
  cairo_save(cr_);
  cairo_translate(cr_, dst.left, dst.top);
  // From here one unit is one image pixel: 2 pixels over a width of 40 are scaled by 20, and the
  // rectangle below covers dst exactly.
  cairo_scale(cr_, dst.width / image.width, dst.height / image.height);
  cairo_set_source_surface(cr_, surface, 0, 0);
  // Edge pixels are repeated when scaling so the border does not fade into transparency.
  cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
  cairo_rectangle(cr_, 0, 0, image.width, image.height);
  cairo_fill(cr_);
  cairo_restore(cr_);
  cairo_surface_destroy(surface);
}

void CairoCanvas::save() {
  cairo_save(cr_);
  ++saved_;
}

void CairoCanvas::restore() {
  if (saved_ == 0) return;
  cairo_restore(cr_);
  --saved_;
}

void CairoCanvas::clipRect(Rect r) {
  cairo_new_path(cr_);
  cairo_rectangle(cr_, r.left, r.top, r.width, r.height);
  // A clip is intersected with the one in force, so it can only shrink; getting a larger one back
  // takes a save before and a restore after.
  cairo_clip(cr_);
}

void CairoCanvas::clipRRect(Rect r, double radius) {
  roundedRectPath(cr_, r, radius);
  cairo_clip(cr_);
}

std::optional<CanvasImage> decodeCanvasImage(const std::vector<std::uint8_t>& bytes) {
  GdkPixbuf* pixbuf = decodePixbuf(bytes.data(), bytes.size());
  std::optional<CanvasImage> out;
  // Other layouts give an empty result, as the loop below reads one byte per channel.
  if (pixbuf && gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB &&
      gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
    CanvasImage image{.width = gdk_pixbuf_get_width(pixbuf),
                      .height = gdk_pixbuf_get_height(pixbuf)};
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
    image.pixels.reserve(std::size_t(image.width) * image.height);
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        // Rows may be padded, so each pixel is found through the row stride and not by stepping on
        // from the last one.
        const guchar* px = data + std::size_t(y) * stride + std::size_t(x) * channels;
        std::uint32_t a = alpha ? px[3] : 0xff;
        image.pixels.push_back((a << 24) | (std::uint32_t(px[0]) << 16) |
                               (std::uint32_t(px[1]) << 8) | px[2]);
      }
    out = std::move(image);
  }
  if (pixbuf) g_object_unref(pixbuf);
  return out;
}

std::optional<std::vector<std::uint8_t>> renderToPng(Size size, CustomPainter& painter,
                                                     double pixelRatio) {
  // Written as negated comparisons so that NaN, for which every comparison is false, is turned
  // away too.
  if (!(pixelRatio > 0) || !(size.width > 0) || !(size.height > 0)) return std::nullopt;
  // Rounded up so a fraction of a pixel is not cut off: 10.5 at ratio 1 gives 11.
  double w = std::ceil(size.width * pixelRatio), h = std::ceil(size.height * pixelRatio);
  // Cairo's image limit; beyond it the surface would fail anyway.
  if (w > 32767 || h > 32767) return std::nullopt;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h));
  std::optional<std::vector<std::uint8_t>> out;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, pixelRatio, pixelRatio);
    {
      // The inner scope ends the canvas, and with it any open saves, before the context is
      // destroyed.
      CairoCanvas canvas(cr);
      painter.paint(canvas, size);
    }
    cairo_destroy(cr);
    std::vector<std::uint8_t> bytes;
    if (cairo_surface_write_to_png_stream(surface, appendBytes, &bytes) == CAIRO_STATUS_SUCCESS)
      out = std::move(bytes);
  }
  cairo_surface_destroy(surface);
  return out;
}

bool renderToPngFile(const std::string& path, Size size, CustomPainter& painter,
                     double pixelRatio) {
  auto bytes = renderToPng(size, painter, pixelRatio);
  if (!bytes) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes->data(), 1, bytes->size(), f) == bytes->size();
  // fclose comes first so the file is closed even after a short write; buffered data may fail to
  // reach the disk only here. A failure can leave a partial file behind.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace ui
