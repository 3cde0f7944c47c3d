/*
 * Finds the font folder, registers it with fontconfig and lists the family names fontconfig knows.
 * Registration should come before listing if the app's own fonts are to appear.
 */
#include "app/wexloom_ui/theme/app_fonts.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <filesystem>

namespace app {

std::string appFontsDir(const std::string& root) {
  // A variable that is set but empty counts as unset.
  if (const char* dir = std::getenv("BALTRUNE_FONTS_DIR"); dir && *dir) return dir;
  return (std::filesystem::path(root) / "assets" / "fonts").string();
}

bool registerAppFonts(const std::string& dir) {
  std::error_code ec;
  // The error_code form reports a missing or unreadable path as false instead of throwing.
  if (!std::filesystem::is_directory(dir, ec)) return false;
  if (!FcInit()) return false;
  return FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>(dir.c_str())) == FcTrue;
}

std::vector<std::string> knownFontFamilies() {
  std::vector<std::string> out;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* family = nullptr;
      // The name belongs to the font set, so it is copied before the set is destroyed.
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
        out.emplace_back(reinterpret_cast<const char*>(family));
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return out;
}

}  // namespace app
