// Bytes of a text file as UTF-8 text, whatever tool wrote them.
#pragma once

#include <string>
#include <string_view>

namespace csv {

// Well-formed UTF-8 is kept as it is, without a byte-order mark at the start; every byte that is
// not part of a well-formed UTF-8 sequence is read as Latin-1 (the spreadsheets' "ANSI" files).
std::string decodeText(std::string_view bytes);

}  // namespace csv
