#include "engine/layout/icon_fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <glib.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <unistd.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>

namespace ui {
namespace fs = std::filesystem;
namespace {

// The fonts the engine's IconData names, by file name without the extension.
constexpr const char* kIconFonts[] = {"material-icons-latin-400-normal", "fa-brands-400"};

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
    for (FT_UInt i = 0; ok && !FT_Sfnt_Table_Info(face, i, &tag, &length); ++i) {
      Table t{tag, std::vector<unsigned char>(length)};
      ok = !FT_Load_Sfnt_Table(face, tag, 0, t.data.data(), &length);
      tables.push_back(std::move(t));
    }
    if (ok && !tables.empty()) {
      std::size_t n = tables.size();
      std::vector<unsigned char> image(12 + 16 * n, 0);
      bool cff = false;
      for (const auto& t : tables) cff = cff || t.tag == FT_MAKE_TAG('C', 'F', 'F', ' ');
      put32(image, 0, cff ? 0x4F54544F : 0x00010000);  // "OTTO" or TrueType
      unsigned selector = 0;
      while ((2u << selector) <= n) ++selector;
      unsigned range = (1u << selector) * 16;
      put16(image, 4, unsigned(n));
      put16(image, 6, range);
      put16(image, 8, selector);
      put16(image, 10, unsigned(n * 16 - range));
      for (std::size_t i = 0; i < n; ++i) {
        std::vector<unsigned char> data = tables[i].data;
        data.resize((data.size() + 3) / 4 * 4, 0);
        std::uint32_t sum = 0;
        for (std::size_t k = 0; k < data.size(); k += 4)
          sum += std::uint32_t(data[k]) << 24 | std::uint32_t(data[k + 1]) << 16 |
                 std::uint32_t(data[k + 2]) << 8 | data[k + 3];
        std::size_t entry = 12 + 16 * i;
        put32(image, entry, std::uint32_t(tables[i].tag));
        put32(image, entry + 4, sum);
        put32(image, entry + 8, std::uint32_t(image.size()));
        put32(image, entry + 12, std::uint32_t(tables[i].data.size()));
        image.insert(image.end(), data.begin(), data.end());
      }
      out = std::move(image);
    }
  }
  if (face) FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return out;
}

fs::path plainFile(const fs::path& source, const fs::path& folder) {
  return folder / (source.stem().string() + ".sfnt");
}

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

// Where the plain forms of packed fonts are kept: the user's cache folder, else the temporary one.
std::vector<fs::path> plainFolders() {
  return {fs::path(g_get_user_cache_dir()) / "baltrune" / "fonts",
          fs::path(g_get_tmp_dir()) / ("baltrune-fonts-" + std::to_string(getuid()))};
}

std::optional<fs::path> unpacked(const fs::path& source) {
  const std::vector<fs::path> folders = plainFolders();
  for (const fs::path& folder : folders)
    if (fresh(plainFile(source, folder), source)) return plainFile(source, folder);
  auto image = sfntImage(source.string());
  if (!image) return std::nullopt;
  for (const fs::path& folder : folders)
    if (write(plainFile(source, folder), *image)) return plainFile(source, folder);
  return std::nullopt;
}

// The file Pango can shape: the file itself, or a WOFF or WOFF2 file's unpacked form.
std::optional<fs::path> plainForm(const fs::path& file) {
  std::string ext = file.extension().string();
  for (char& ch : ext) ch = char(g_ascii_tolower(ch));
  if (ext == ".woff" || ext == ".woff2") return unpacked(file);
  return file;
}

// The plain files copied into a folder named after them (each one's path, size and time), made
// once and never changed: fontconfig keeps what it read of a folder in its cache, so later starts
// read that instead of opening every font file. None when no folder takes it.
std::optional<fs::path> fontSetFolder(const std::vector<fs::path>& plain) {
  std::error_code ec;
  std::string key;
  for (const fs::path& file : plain) {
    const auto size = fs::file_size(file, ec);
    if (ec) return std::nullopt;
    const auto time = fs::last_write_time(file, ec);
    if (ec) return std::nullopt;
    key += fs::absolute(file, ec).string() + '\n' + std::to_string(size) + '\n' +
           std::to_string(time.time_since_epoch().count()) + '\n';
  }
  gchar* sum = g_compute_checksum_for_string(G_CHECKSUM_SHA256, key.c_str(), -1);
  const std::string name = "set-" + std::string(sum, 16);
  g_free(sum);
  for (const fs::path& folder : plainFolders()) {
    const fs::path target = folder / name;
    if (fs::is_directory(target, ec)) return target;
    // Filled aside and renamed, so that no start reads (nor fontconfig caches) half a set.
    fs::path part = target;
    part += "." + std::to_string(getpid());
    fs::remove_all(part, ec);
    bool ok = fs::create_directories(part, ec);
    for (const fs::path& file : plain) {
      if (!ok) break;
      ok = fs::copy_file(file, part / file.filename(), ec);
    }
    if (ok) {
      fs::rename(part, target, ec);
      if (!ec) return target;
    }
    fs::remove_all(part, ec);
    // Another start may have made the same set meanwhile.
    if (fs::is_directory(target, ec)) return target;
  }
  return std::nullopt;
}

int applicationFontCount() {
  FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetApplication);
  return fonts ? fonts->nfont : 0;
}

// The names of the files in folder among the application's fonts from the first'th on.
std::set<std::string> addedFrom(const fs::path& folder, int first) {
  std::set<std::string> names;
  FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetApplication);
  for (int i = first; fonts && i < fonts->nfont; ++i) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
    const fs::path path = reinterpret_cast<const char*>(file);
    if (path.parent_path() == folder) names.insert(path.filename().string());
  }
  return names;
}

// Rank of a font file's format, lower first; none: not a font file.
std::optional<int> fontFormatRank(const fs::path& file) {
  std::string ext = file.extension().string();
  for (char& ch : ext) ch = char(g_ascii_tolower(ch));
  if (ext == ".ttf" || ext == ".otf") return 0;
  if (ext == ".woff2") return 1;
  if (ext == ".woff") return 2;
  return std::nullopt;
}

// One file per font (its name without the extension): from the first folder that has it, in the
// plainest format there.
std::vector<fs::path> fontFiles(const std::vector<std::string>& folders) {
  struct Pick {
    std::size_t folder;
    int rank;
    fs::path file;
  };
  std::map<std::string, Pick> picks;
  for (std::size_t f = 0; f < folders.size(); ++f) {
    std::error_code ec;
    for (fs::directory_iterator it(folders[f], ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path& file = it->path();
      auto rank = fontFormatRank(file);
      if (!rank || !it->is_regular_file(ec)) continue;
      auto [at, added] = picks.try_emplace(file.stem().string(), Pick{f, *rank, file});
      if (!added && at->second.folder == f && *rank < at->second.rank)
        at->second = {f, *rank, file};
    }
  }
  std::vector<fs::path> out;
  for (auto& [stem, pick] : picks) out.push_back(std::move(pick.file));
  return out;
}

}  // namespace

bool addFontFolders(const std::vector<std::string>& folders) {
  if (!FcInit()) return false;
  bool all = true;
  std::vector<fs::path> plain;
  for (const fs::path& file : fontFiles(folders)) {
    auto p = plainForm(file);
    if (p)
      plain.push_back(std::move(*p));
    else
      all = false;
  }
  std::set<std::string> inSet;
  const int first = applicationFontCount();
  if (auto folder = plain.empty() ? std::nullopt : fontSetFolder(plain);
      folder && FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>(folder->c_str())))
    inSet = addedFrom(*folder, first);
  // What the set's folder did not give (a file a cleaner removed from it, say) is added by itself.
  std::set<std::string> added;
  for (const fs::path& file : plain) {
    if (inSet.count(file.filename().string()) ||
        FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str())) == FcTrue)
      added.insert(file.stem().string());
    else
      all = false;
  }
  // Pango keeps the font lists it has read; let it see the new fonts.
  PangoFontMap* map = pango_cairo_font_map_get_default();
  if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
  return all && std::all_of(std::begin(kIconFonts), std::end(kIconFonts),
                            [&](const char* icon) { return added.count(icon) > 0; });
}

std::vector<std::string> fontFolders() {
  std::vector<std::string> out;
  if (const char* dir = std::getenv("BALTRUNE_FONTS_DIR"); dir && *dir) out.emplace_back(dir);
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
  auto file = plainForm(path);
  return file &&
         FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file->c_str())) == FcTrue;
}

bool registerFonts() {
  static const bool registered = addFontFolders(fontFolders());
  return registered;
}

}  // namespace ui
