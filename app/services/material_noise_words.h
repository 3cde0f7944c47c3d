// The words that open a receipt's or a list's lines that name no material ("Subtotal", "Page 2",
// "Shopping list").
#pragma once

#include <string_view>

namespace app {

// Searched, ignoring case, in a line's trimmed text.
extern const std::string_view kNoiseWordsPattern;

// Whether kNoiseWordsPattern finds one of its words at the start of `text`, with the same answer
// as the pattern gives; most texts are answered without running it.
bool startsWithNoiseWord(std::string_view text);

}  // namespace app
