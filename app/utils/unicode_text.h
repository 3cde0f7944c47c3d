// Unicode-aware trimming, white-space folding and case mapping on UTF-8 text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

// White space as the toolkit's text functions count it (ASCII controls, no-break and ideographic
// spaces, line separators, the byte-order mark).
bool isWhiteSpaceCodePoint(char32_t c);
// The length in bytes of the white-space code point that starts at `at`, else 0 (also past the
// end, and for a malformed sequence).
std::size_t whiteSpaceLengthAt(std::string_view text, std::size_t at);

std::string trimText(std::string_view text);
// Trims and replaces every run of white space with one ASCII space.
std::string collapseWhiteSpace(std::string_view text);
std::string toLowerText(std::string_view text);
std::string toUpperText(std::string_view text);
// Splits into code points, each as its own UTF-8 string (invalid bytes become U+FFFD).
std::vector<std::string> codePoints(std::string_view text);

}  // namespace app
