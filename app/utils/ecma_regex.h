// Regular expressions written for JavaScript engines (no Unicode flag), run on PCRE2 in UTF-8
// mode. "\d", "\w" and "\b" stay ASCII; "\s", "\S" and "." take JavaScript's white space and line
// terminators; "$" matches only at the very end (or at line ends in multi-line mode); "\uXXXX" is
// a code point. Compiled once; searches keep their match data per thread, so one value may be
// shared between threads.
//
// Positions are byte offsets into the UTF-8 text. Invalid UTF-8 in a text never matches across
// the bad bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/utils/icu_regex.h"

namespace app {

class EcmaRegex {
 public:
  // The same options and match record as the ICU wrapper's.
  using Options = IcuRegex::Options;
  using Match = IcuRegex::Match;

  // Throws std::logic_error for a pattern that does not compile.
  explicit EcmaRegex(std::string_view pattern, Options options);
  explicit EcmaRegex(std::string_view pattern) : EcmaRegex(pattern, Options{}) {}
  ~EcmaRegex();
  EcmaRegex(EcmaRegex&&) noexcept;
  EcmaRegex& operator=(EcmaRegex&&) noexcept;
  EcmaRegex(const EcmaRegex&) = delete;
  EcmaRegex& operator=(const EcmaRegex&) = delete;

  // The first match starting at or after byte `from`.
  std::optional<Match> find(std::string_view text, std::size_t from = 0) const;
  bool contains(std::string_view text) const;

  // The pattern as handed to PCRE2 (for error messages and tests).
  const std::string& translated() const { return translated_; }

 private:
  // The pairs of offsets of a match (in the thread's match data), or null for none.
  const std::size_t* search(std::string_view text, std::size_t from, int& rc) const;

  void* code_ = nullptr;  // pcre2_code_8
  std::uint32_t groupCount_ = 0;
  std::string translated_;
};

}  // namespace app
