/*
 * Builds the font map a document is laid out with, from font files in given folders. load fills an
 * empty Fontconfig configuration with those files only, so installed system fonts never affect a
 * layout, and records missing files in problem_ instead of failing. families then puts a preferred
 * family first only when its files were added, with DejaVu Sans behind it.
 */
#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <filesystem>

#include "platform/pdf/font_set_impl.h"

namespace pdf {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNunitoRegular = "Nunito_400Regular.ttf";
constexpr const char* kNunitoBold = "Nunito_700Bold.ttf";
constexpr const char* kNimbusRegular = "NimbusSans-Regular.otf";
constexpr const char* kNimbusBold = "NimbusSans-Bold.otf";

bool addFile(FcConfig* config, const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  return FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str())) == FcTrue;
}

}  // namespace

FontSet::FontSet() : impl_(std::make_unique<Impl>()) {}

// Impl holds a bare pointer, so the map's reference is dropped here.
FontSet::~FontSet() {
  if (impl_->fontMap) g_object_unref(impl_->fontMap);
}

std::string FontSet::families(Faces faces) const {
  if (faces == Faces::nimbusSans)
    return hasNimbusSans_ ? "Nimbus Sans, DejaVu Sans" : "DejaVu Sans";
  return hasNunito_ ? "Nunito, DejaVu Sans" : "DejaVu Sans";
}

std::shared_ptr<FontSet> FontSet::load(const std::vector<std::string>& nunitoFolders,
                                       const std::string& dejavuFolder,
                                       const std::string& nimbusFolder) {
  std::shared_ptr<FontSet> set(new FontSet());
  FcConfig* config = FcConfigCreate();
  std::error_code ec;
  // The first folder holding both weights decides: if its files cannot be read, later folders are
  // not tried and problem_ says so.
  for (const std::string& folder : nunitoFolders) {
    fs::path dir = folder;
    if (!fs::is_regular_file(dir / kNunitoRegular, ec) ||
        !fs::is_regular_file(dir / kNunitoBold, ec))
      continue;
    if (addFile(config, dir / kNunitoRegular) && addFile(config, dir / kNunitoBold)) {
      set->hasNunito_ = true;
    } else {
      set->problem_ = "the Nunito files in " + folder + " could not be read";
    }
    break;
  }
  // Still empty only when no folder had both files.
  if (!set->hasNunito_ && set->problem_.empty()) {
    set->problem_ = std::string(kNunitoRegular) + " and " + kNunitoBold + " not found";
  }
  fs::path nimbus = nimbusFolder;
  // A missing Nimbus Sans is not recorded in problem_; families just falls back to DejaVu Sans.
  if (fs::is_regular_file(nimbus / kNimbusRegular, ec) &&
      fs::is_regular_file(nimbus / kNimbusBold, ec))
    set->hasNimbusSans_ =
        addFile(config, nimbus / kNimbusRegular) && addFile(config, nimbus / kNimbusBold);
  fs::path dejavu = dejavuFolder;
  bool hasDejavu = addFile(config, dejavu / "DejaVuSans.ttf");
  addFile(config, dejavu / "DejaVuSans-Bold.ttf");
  if (!hasDejavu) {
    // Joins both messages when Nunito is missing as well.
    if (!set->problem_.empty()) set->problem_ += "; ";
    set->problem_ += "DejaVuSans.ttf not found in " + dejavuFolder;
  }

  set->impl_->fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  // The map keeps its own reference to the configuration.
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(set->impl_->fontMap), config);
  FcConfigDestroy(config);
  return set;
}

}  // namespace pdf
