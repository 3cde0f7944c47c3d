// Reading rendered PDF bytes back in tests: text and links per page, images, fonts, where a text
// sits, dark pixels in a rectangle, and page 1 as a PNG through pdftoppm.
#pragma once

#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <poppler.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/pdf/pdf.h"

namespace pdf::testing {

// A rendered document read back through poppler.
class Read {
 public:
  explicit Read(const Bytes& bytes) {
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    GError* error = nullptr;
    doc_ = poppler_document_new_from_bytes(data, nullptr, &error);
    g_bytes_unref(data);
    if (error) {
      ADD_FAILURE() << "poppler: " << error->message;
      g_error_free(error);
    }
  }
  ~Read() {
    if (doc_) g_object_unref(doc_);
  }
  bool ok() const { return doc_ != nullptr; }
  int pages() const { return doc_ ? poppler_document_get_n_pages(doc_) : 0; }

  PopplerPage* page(int i) const { return poppler_document_get_page(doc_, i); }

  std::string text(int i) const {
    PopplerPage* p = page(i);
    gchar* t = poppler_page_get_text(p);
    std::string out = t ? t : "";
    g_free(t);
    g_object_unref(p);
    return out;
  }
  std::string allText() const {
    std::string out;
    for (int i = 0; i < pages(); ++i) out += text(i) + "\n";
    return out;
  }
  std::vector<std::string> uris() const {
    std::vector<std::string> out;
    for (int i = 0; i < pages(); ++i) {
      PopplerPage* p = page(i);
      GList* links = poppler_page_get_link_mapping(p);
      for (GList* l = links; l; l = l->next) {
        auto* mapping = static_cast<PopplerLinkMapping*>(l->data);
        if (mapping->action->type == POPPLER_ACTION_URI) out.emplace_back(mapping->action->uri.uri);
      }
      poppler_page_free_link_mapping(links);
      g_object_unref(p);
    }
    return out;
  }
  int images(int i) const {
    PopplerPage* p = page(i);
    GList* list = poppler_page_get_image_mapping(p);
    int n = static_cast<int>(g_list_length(list));
    poppler_page_free_image_mapping(list);
    g_object_unref(p);
    return n;
  }
  std::vector<std::string> fontNames() const {
    std::vector<std::string> out;
    PopplerFontInfo* info = poppler_font_info_new(doc_);
    PopplerFontsIter* it = nullptr;
    while (poppler_font_info_scan(info, pages(), &it)) {
      if (!it) break;
      do {
        if (const char* name = poppler_fonts_iter_get_name(it)) out.emplace_back(name);
      } while (poppler_fonts_iter_next(it));
      poppler_fonts_iter_free(it);
      it = nullptr;
    }
    g_object_unref(info);
    return out;
  }
  // Where a text sits on a page, in points from the top left.
  struct Rect {
    double left, top, right, bottom;
  };
  std::optional<Rect> find(int i, const char* needle) const {
    PopplerPage* p = page(i);
    double w, h;
    poppler_page_get_size(p, &w, &h);
    GList* found = poppler_page_find_text(p, needle);
    std::optional<Rect> out;
    if (found) {
      auto* r = static_cast<PopplerRectangle*>(found->data);
      out = Rect{r->x1, h - r->y2, r->x2, h - r->y1};
    }
    g_list_free_full(found, reinterpret_cast<GDestroyNotify>(poppler_rectangle_free));
    g_object_unref(p);
    return out;
  }
  // Dark pixels of page i drawn at 72 dpi inside the given rectangle.
  int darkPixels(int i, int x0, int y0, int x1, int y1) const {
    PopplerPage* p = page(i);
    double w, h;
    poppler_page_get_size(p, &w, &h);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(w), int(h));
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    poppler_page_render(p, cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    int dark = 0;
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = y0; y < y1 && y < int(h); ++y) {
      for (int x = x0; x < x1 && x < int(w); ++x) {
        std::uint32_t px = *reinterpret_cast<std::uint32_t*>(data + y * stride + x * 4);
        if (((px >> 16) & 0xff) < 128) ++dark;  // red: low in black and in the blues used
      }
    }
    cairo_surface_destroy(s);
    g_object_unref(p);
    return dark;
  }
  PopplerDocument* doc() const { return doc_; }

 private:
  PopplerDocument* doc_ = nullptr;
};

inline int count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size()))
    ++n;
  return n;
}

// A folder of its own for files the command-line tools read, removed at the end.
class ScratchDir {
 public:
  ScratchDir() {
    gchar* dir = g_dir_make_tmp("pdf-test-XXXXXX", nullptr);
    path_ = dir ? dir : "";
    g_free(dir);
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline bool hasTool(const char* name) {
  gchar* found = g_find_program_in_path(name);
  bool ok = found != nullptr;
  g_free(found);
  return ok;
}

inline std::string run(const std::string& command) {
  gchar* out = nullptr;
  gint status = 0;
  g_spawn_command_line_sync(command.c_str(), &out, nullptr, &status, nullptr);
  std::string text = out ? out : "";
  g_free(out);
  return text;
}

// Page 1 of the document as a PNG at 150 dpi; empty path when pdftoppm failed.
inline std::filesystem::path pageOnePng(const Bytes& bytes, const std::filesystem::path& dir,
                                        const std::string& name) {
  std::filesystem::path pdfFile = dir / (name + ".pdf");
  writeFile(pdfFile, bytes);
  run("pdftoppm -r 150 -png -f 1 -l 1 -singlefile " + pdfFile.string() + " " +
      (dir / name).string());
  std::filesystem::path png = dir / (name + ".png");
  return std::filesystem::exists(png) ? png : std::filesystem::path();
}

// Poppler puts blanks of its own into some runs ("https: //"), so the text checks below do not
// compare blanks.
inline std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\n' && c != '\t') out += c;
  return out;
}

// Every needle found in the text, each after the one before; the first missing one otherwise.
inline std::string missingInOrder(const std::string& text,
                                  const std::vector<std::string>& needles) {
  const std::string haystack = squeezed(text);
  std::size_t at = 0;
  for (const auto& needle : needles) {
    at = haystack.find(squeezed(needle), at);
    if (at == std::string::npos) return needle;
    at += squeezed(needle).size();
  }
  return {};
}

// The first needle not found anywhere, for blocks side by side whose reading order poppler picks.
inline std::string missingAny(const std::string& text, const std::vector<std::string>& needles) {
  const std::string haystack = squeezed(text);
  for (const auto& needle : needles)
    if (haystack.find(squeezed(needle)) == std::string::npos) return needle;
  return {};
}

// A black PNG picture of the given size.
inline std::string pngBytes(int width, int height) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  std::string out;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  cairo_surface_destroy(surface);
  return out;
}

}  // namespace pdf::testing
