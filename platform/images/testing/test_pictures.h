// Pictures made and read back in tests with gdk-pixbuf.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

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

// A white greyscale PNG of that size, its rows deflated as they are made: a few hundred
// kilobytes for any size, so a picture too large to decode costs nothing to make.
inline std::string blankPng(int width, int height) {
  std::string out = "\x89PNG\r\n\x1a\n";
  const auto be32 = [](std::uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  const auto chunk = [&](const char* type, const std::string& data) {
    const std::string body = std::string(type, 4) + data;
    out += be32(static_cast<std::uint32_t>(data.size())) + body +
           be32(static_cast<std::uint32_t>(
               crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  };
  chunk("IHDR", be32(width) + be32(height) + std::string{8, 0, 0, 0, 0});
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 6), Z_OK);
  std::string row(static_cast<std::size_t>(width) + 1, char(0xff));
  row[0] = 0;  // no filter
  std::string idat;
  std::vector<unsigned char> buffer(1 << 16);
  for (int y = 0; y <= height; ++y) {
    const bool last = y == height;
    z.next_in = last ? nullptr : reinterpret_cast<Bytef*>(row.data());
    z.avail_in = last ? 0 : static_cast<uInt>(row.size());
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      idat.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  chunk("IDAT", idat);
  chunk("IEND", "");
  return out;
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
