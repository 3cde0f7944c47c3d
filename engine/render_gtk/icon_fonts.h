// Font files made usable by Pango for this process: the icon fonts the engine's IconData names.
#pragma once

#include <string>
#include <vector>

namespace ui::render_gtk {

// Folders searched for the icon font files, first match wins: $BALTRUNE_FONTS_DIR, assets/fonts
// beside the program and one level up, then the source tree's assets/fonts.
std::vector<std::string> iconFontFolders();

// Adds one font file to fontconfig. Pango shapes only plain TrueType/OpenType files, so a WOFF or
// WOFF2 file is first written out as one (in the user's cache folder). False when the file cannot
// be read or added.
bool addFontFile(const std::string& path);

// Adds the icon font files (Material Icons, Font Awesome brands) once per process and lets Pango
// see them; true when every file was found and added.
bool registerIconFonts();

}  // namespace ui::render_gtk
