// Font files made usable by Pango for this process: the app's text fonts and the icon fonts the
// engine's IconData names, all shipped in one fonts folder.
#pragma once

#include <string>
#include <vector>

namespace ui {

// Folders searched for font files, first match of a file wins: $BALTRUNE_FONTS_DIR, assets/fonts
// beside the program and one level up, then the source tree's assets/fonts.
std::vector<std::string> fontFolders();

// Adds one font file to fontconfig. Pango shapes only plain TrueType/OpenType files, so a WOFF or
// WOFF2 file is first written out as one (in the user's cache folder). False when the file cannot
// be read or added.
bool addFontFile(const std::string& path);

// Adds every font file of folders (TrueType, OpenType, WOFF, WOFF2; one format per font) and lets
// Pango see them; true when every file was added and the icon fonts (Material Icons, Font Awesome
// brands) were among them. Their plain files are gathered in a folder of their own in the user's
// cache, made once per set of files, whose scan fontconfig keeps in its own cache.
bool addFontFolders(const std::vector<std::string>& folders);

// addFontFolders of the font folders, once per process.
bool registerFonts();

}  // namespace ui
