// Regular expressions for recognised text: ICU's engine, compiled once. std::regex recurses per
// character (long recognised lines overflow its stack) and has no look-behind.
//
// Texts are UTF-8; positions are byte offsets into the searched text. "\d" in ICU takes every
// decimal digit of Unicode: patterns that mean ASCII digits write [0-9].
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace app {

class IcuRegex {
 public:
  struct Options {
    bool ignoreCase = false;
    // "^" and "$" at every line break instead of only at the ends of the text.
    bool multiLine = false;
  };

  struct Match {
    std::size_t start = 0, end = 0;
    // Index 0 is the whole match; a group that took no part is absent.
    std::vector<std::optional<std::string>> groups;
    const std::optional<std::string>& group(std::size_t i) const;
  };

  // Throws std::logic_error for a pattern ICU refuses.
  explicit IcuRegex(std::string_view pattern, Options options);
  explicit IcuRegex(std::string_view pattern) : IcuRegex(pattern, Options{}) {}
  ~IcuRegex();
  IcuRegex(IcuRegex&&) noexcept;
  IcuRegex& operator=(IcuRegex&&) noexcept;

  // The whole text matches.
  bool matches(std::string_view text) const;
  // Some part of the text matches.
  bool contains(std::string_view text) const;
  // The first match at or after byte `from`.
  std::optional<Match> find(std::string_view text, std::size_t from = 0) const;
  // Every match, left to right, not overlapping.
  std::vector<Match> findAll(std::string_view text) const;
  // Every match replaced by `with`, taken literally.
  std::string replaceAll(std::string_view text, std::string_view with) const;

 private:
  std::unique_ptr<icu::RegexPattern> pattern_;
};

}  // namespace app
