/*
 * Finds the icon font files and adds them to fontconfig for the running process, so that Pango can
 * draw with them. Registration runs once: each file name is looked up in the font folders, and the
 * first match goes to addFontFile. A WOFF or WOFF2 file takes a detour there: a plain copy at
 * least as new as the source is reused, else FreeType unpacks the tables, they are laid out as an
 * sfnt file and the result is stored for later runs. Pango is told of the change after the files
 * have been added, because it keeps the font lists it read before.
 */
#include "engine/render_gtk/icon_fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <glib.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <unistd.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace ui::render_gtk {
namespace fs = std::filesystem;
namespace {

constexpr const char* kIconFiles[] = {"material-icons-latin-400-normal.woff2",
                                      "fa-brands-400.woff2"};

// Big-endian, as sfnt files require on every machine: 0x00010000 becomes the bytes 00 01 00 00.
// The four bytes must already exist in out.
void put32(std::vector<unsigned char>& out, std::size_t at, std::uint32_t v) {
  out[at] = v >> 24;
  out[at + 1] = v >> 16;
  out[at + 2] = v >> 8;
  out[at + 3] = v;
}

void put16(std::vector<unsigned char>& out, std::size_t at, unsigned v) {
  out[at] = v >> 8;
  out[at + 1] = v;
}

// The font's tables (FreeType undoes the WOFF/WOFF2 packing) as a plain sfnt file image.
std::optional<std::vector<unsigned char>> sfntImage(const std::string& path) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib)) return std::nullopt;
  FT_Face face = nullptr;
  std::optional<std::vector<unsigned char>> out;
  if (!FT_New_Face(lib, path.c_str(), 0, &face) && FT_IS_SFNT(face)) {
    struct Table {
      FT_ULong tag;
      std::vector<unsigned char> data;
    };
    std::vector<Table> tables;
    bool ok = true;
    FT_ULong tag = 0, length = 0;
    // FreeType reports an error for an index past the last table, which ends the loop. A table
    // that fails to load ends it too, and the whole font is given up instead of being written with
    // a table missing.
    for (FT_UInt i = 0; ok && !FT_Sfnt_Table_Info(face, i, &tag, &length); ++i) {
      Table t{tag, std::vector<unsigned char>(length)};
      ok = !FT_Load_Sfnt_Table(face, tag, 0, t.data.data(), &length);
      tables.push_back(std::move(t));
    }
    if (ok && !tables.empty()) {
      std::size_t n = tables.size();
      // A 12-byte header and one 16-byte directory entry for each table come first, so the data
      // starts behind them: at byte 172 for 10 tables.
      std::vector<unsigned char> image(12 + 16 * n, 0);
      bool cff = false;
      for (const auto& t : tables) cff = cff || t.tag == FT_MAKE_TAG('C', 'F', 'F', ' ');
      put32(image, 0, cff ? 0x4F54544F : 0x00010000);  // "OTTO" or TrueType
      // The header describes a binary search over the directory, based on the largest power of two
      // not above n. For 10 tables selector ends at 3, range is 8 * 16 = 128 and the remainder is
      // 160 - 128 = 32.
      unsigned selector = 0;
      while ((2u << selector) <= n) ++selector;
      unsigned range = (1u << selector) * 16;
      put16(image, 4, unsigned(n));
      put16(image, 6, range);
      put16(image, 8, selector);
      put16(image, 10, unsigned(n * 16 - range));
      for (std::size_t i = 0; i < n; ++i) {
        std::vector<unsigned char> data = tables[i].data;
        // Table data is padded with zeros to a multiple of four, 10 bytes to 12, because the
        // checksum adds up whole 32-bit words. The directory still records the unpadded length.
        data.resize((data.size() + 3) / 4 * 4, 0);
        std::uint32_t sum = 0;
        for (std::size_t k = 0; k < data.size(); k += 4)
          sum += std::uint32_t(data[k]) << 24 | std::uint32_t(data[k + 1]) << 16 |
                 std::uint32_t(data[k + 2]) << 8 | data[k + 3];
        std::size_t entry = 12 + 16 * i;
        put32(image, entry, std::uint32_t(tables[i].tag));
        put32(image, entry + 4, sum);
        // The image's present size is the offset at which this table will begin, so it has to be
        // read before the data is appended.
        put32(image, entry + 8, std::uint32_t(image.size()));
        put32(image, entry + 12, std::uint32_t(tables[i].data.size()));
        image.insert(image.end(), data.begin(), data.end());
      }
      out = std::move(image);
    }
  }
  // The face belongs to the library and is released first.
  if (face) FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return out;
}

fs::path plainFile(const fs::path& source, const fs::path& folder) {
  return folder / (source.stem().string() + ".sfnt");
}

// Compares modification times, so replacing the source font with a newer file makes the plain copy
// stale and has it built again.
bool fresh(const fs::path& plain, const fs::path& source) {
  std::error_code ec;
  return fs::is_regular_file(plain, ec) &&
         fs::last_write_time(plain, ec) >= fs::last_write_time(source, ec) && !ec;
}

// Writes image to target; false when the folder cannot take it.
bool write(const fs::path& target, const std::vector<unsigned char>& image) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  // Written aside and renamed, so another window starting at the same time never reads half.
  fs::path part = target;
  // The process id gives each running program its own part file. It stays in the target's folder
  // because a rename replaces a file in one step only within one file system.
  part += "." + std::to_string(getpid());
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    if (!out) {
      fs::remove(part, ec);
      return false;
    }
  }
  fs::rename(part, target, ec);
  if (ec) fs::remove(part, ec);
  return !ec;
}

// Where a packed font's plain form is kept: the user's cache folder, else the temporary folder.
std::optional<fs::path> unpacked(const fs::path& source) {
  // Listed in order of preference. The temporary folder is shared between users, so the user id in
  // the name keeps their copies apart.
  const fs::path folders[] = {
      fs::path(g_get_user_cache_dir()) / "baltrune" / "fonts",
      fs::path(g_get_tmp_dir()) / ("baltrune-fonts-" + std::to_string(getuid()))};
  // Both folders are searched before any unpacking, so a copy that went to the second one is found
  // again too.
  for (const fs::path& folder : folders)
    if (fresh(plainFile(source, folder), source)) return plainFile(source, folder);
  auto image = sfntImage(source.string());
  if (!image) return std::nullopt;
  for (const fs::path& folder : folders)
    if (write(plainFile(source, folder), *image)) return plainFile(source, folder);
  return std::nullopt;
}

bool addIconFiles() {
  bool all = true;
  for (const char* name : kIconFiles) {
    bool added = false;
    for (const std::string& folder : iconFontFolders()) {
      std::error_code ec;
      fs::path file = fs::path(folder) / name;
      // The first folder that has the file decides: if adding it fails there, later folders are
      // not tried. The other icon files are still added, and the result is false.
      if (fs::is_regular_file(file, ec)) {
        added = addFontFile(file.string());
        break;
      }
    }
    all = all && added;
  }
  // Pango keeps the font lists it has read; let it see the new fonts.
  PangoFontMap* map = pango_cairo_font_map_get_default();
  if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
  return all;
}

}  // namespace

std::vector<std::string> iconFontFolders() {
  std::vector<std::string> out;
  // A variable that is set but empty counts as unset.
  if (const char* dir = std::getenv("BALTRUNE_FONTS_DIR"); dir && *dir) out.emplace_back(dir);
  // The link names the running program, so the result does not depend on the working directory.
  // For /opt/app/bin/ui the folders are /opt/app/bin/assets/fonts and /opt/app/assets/fonts.
  if (gchar* exe = g_file_read_link("/proc/self/exe", nullptr)) {
    fs::path dir = fs::path(exe).parent_path();
    g_free(exe);
    out.push_back((dir / "assets" / "fonts").string());
    out.push_back((dir.parent_path() / "assets" / "fonts").string());
  }
#ifdef UI_SOURCE_FONTS_DIR
  out.emplace_back(UI_SOURCE_FONTS_DIR);
#endif
  return out;
}

bool addFontFile(const std::string& path) {
  if (!FcInit()) return false;
  fs::path file = path;
  std::string ext = file.extension().string();
  if (ext == ".woff" || ext == ".woff2") {
    auto plain = unpacked(file);
    if (!plain) return false;
    file = *plain;
  }
  // A null configuration means fontconfig's current one. Application fonts last only as long as
  // the process, so nothing is installed for the user.
  return FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str())) == FcTrue;
}

bool registerIconFonts() {
  // The static is initialised on the first call only, and its result is kept: after a failure,
  // later calls return false without searching again.
  static const bool registered = addIconFiles();
  return registered;
}

}  // namespace ui::render_gtk
