// Pictures made and read back in tests with gdk-pixbuf.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <string>

namespace images::testing {

// A flat picture of that size, encoded in the format ("png", "jpeg", "bmp").
inline std::string encodedPicture(int width, int height, const char* format, bool alpha = false) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
  gdk_pixbuf_fill(pixbuf, alpha ? 0x3366cc80 : 0x3366ccff);
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, nullptr));
  std::string bytes(buffer, size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

struct DecodedPicture {
  int width = 0, height = 0;
  std::string format;
};
inline DecodedPicture decodePicture(const std::string& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  EXPECT_TRUE(gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                      bytes.size(), nullptr));
  EXPECT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
  DecodedPicture d;
  GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(loader);
  d.width = gdk_pixbuf_get_width(p);
  d.height = gdk_pixbuf_get_height(p);
  gchar* format = gdk_pixbuf_format_get_name(gdk_pixbuf_loader_get_format(loader));
  d.format = format;
  g_free(format);
  g_object_unref(loader);
  return d;
}

}  // namespace images::testing
