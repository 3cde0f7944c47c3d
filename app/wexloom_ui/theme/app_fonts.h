// Makes the font files shipped in assets/fonts/ known to fontconfig for this process.
#pragma once

#include <string>
#include <vector>

namespace app {

// The folder of the app's font files: $BALTRUNE_FONTS_DIR, else assets/fonts under the folder
// given (the source tree or the install prefix).
std::string appFontsDir(const std::string& root);
// Adds every font file of `dir` to the process's fontconfig set; false when the folder is
// missing or fontconfig refused it.
bool registerAppFonts(const std::string& dir);
// The families fontconfig now knows, for checks.
std::vector<std::string> knownFontFamilies();

}  // namespace app
