/*
 * Compiles a pattern once and runs each query through a new Search, which owns the ICU matcher and
 * its position in the text. The pattern itself is not changed by a query. Within a Search,
 * current() reads the match that the last successful next() or nextFrom() left in the matcher, so
 * it has to follow one of them. Errors while compiling or setting up a matcher throw, whereas an
 * error during matching counts as no match.
 */
#include "app/utils/icu_regex.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <stdexcept>

namespace app {
namespace {

struct UTextCloser {
  void operator()(UText* t) const { utext_close(t); }
};

// One search over UTF-8 text read in place: native indexes are byte offsets.
class Search {
 public:
  // The text is not copied, so it must outlive the Search. One status serves both ICU calls: ICU
  // functions do nothing when handed a failed status, so a single check afterwards covers them.
  Search(const icu::RegexPattern& pattern, std::string_view text) : text_(text) {
    UErrorCode status = U_ZERO_ERROR;
    ut_.reset(utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    matcher_.reset(pattern.matcher(status));
    if (U_FAILURE(status)) throw std::runtime_error("regular expression matcher failed");
    matcher_->reset(ut_.get());
  }

  bool matchesWhole() {
    UErrorCode status = U_ZERO_ERROR;
    return matcher_->matches(status) && U_SUCCESS(status);
  }
  bool next() {
    UErrorCode status = U_ZERO_ERROR;
    return matcher_->find(status) && U_SUCCESS(status);
  }
  bool nextFrom(std::size_t from) {
    UErrorCode status = U_ZERO_ERROR;
    // This overload resets the matcher and starts at a native index, which is a byte offset for a
    // UTF-8 UText.
    return matcher_->find(static_cast<int64_t>(from), status) && U_SUCCESS(status);
  }
  IcuRegex::Match current() const {
    UErrorCode status = U_ZERO_ERROR;
    IcuRegex::Match m;
    const int32_t count = matcher_->groupCount();
    m.groups.reserve(static_cast<std::size_t>(count) + 1);
    for (int32_t g = 0; g <= count; ++g) {
      const int64_t s = matcher_->start64(g, status);
      const int64_t e = matcher_->end64(g, status);
      // ICU reports -1 as the start of a group that took no part. An empty entry is still added so
      // that indexes in `groups` stay equal to group numbers.
      if (U_FAILURE(status) || s < 0) {
        m.groups.emplace_back();
        // Cleared so that a failure on one group does not make the calls for later groups fail as
        // well.
        status = U_ZERO_ERROR;
        continue;
      }
      m.groups.emplace_back(
          std::string(text_.substr(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s))));
      if (g == 0) {
        m.start = static_cast<std::size_t>(s);
        m.end = static_cast<std::size_t>(e);
      }
    }
    return m;
  }

 private:
  std::string_view text_;
  std::unique_ptr<UText, UTextCloser> ut_;
  std::unique_ptr<icu::RegexMatcher> matcher_;
};

}  // namespace

const std::optional<std::string>& IcuRegex::Match::group(std::size_t i) const {
  // Static because the function returns a reference, which must stay valid after the call.
  static const std::optional<std::string> none;
  return i < groups.size() ? groups[i] : none;
}

IcuRegex::IcuRegex(std::string_view pattern, Options options) {
  uint32_t flags = 0;
  if (options.ignoreCase) flags |= UREGEX_CASE_INSENSITIVE;
  if (options.multiLine) flags |= UREGEX_MULTILINE;
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  pattern_.reset(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                     pattern.data(), static_cast<int32_t>(pattern.size()))),
                                 flags, parseError, status));
  if (U_FAILURE(status)) throw std::logic_error("bad regular expression: " + std::string(pattern));
}

// Defaulted here, where RegexPattern is a complete type; the header merely declares it, and
// unique_ptr needs the full type to delete it.
IcuRegex::~IcuRegex() = default;
IcuRegex::IcuRegex(IcuRegex&&) noexcept = default;
IcuRegex& IcuRegex::operator=(IcuRegex&&) noexcept = default;

bool IcuRegex::matches(std::string_view text) const {
  return Search(*pattern_, text).matchesWhole();
}

bool IcuRegex::contains(std::string_view text) const {
  return Search(*pattern_, text).next();
}

std::optional<IcuRegex::Match> IcuRegex::find(std::string_view text, std::size_t from) const {
  if (from > text.size()) return std::nullopt;
  Search s(*pattern_, text);
  if (!s.nextFrom(from)) return std::nullopt;
  return s.current();
}

std::vector<IcuRegex::Match> IcuRegex::findAll(std::string_view text) const {
  std::vector<Match> out;
  Search s(*pattern_, text);
  while (s.next()) out.push_back(s.current());
  return out;
}

std::string IcuRegex::replaceAll(std::string_view text, std::string_view with) const {
  std::string out;
  // End of the part of `text` already handled. Replacing "[0-9]+" with "#" in "a12b3" moves it
  // from 0 to 3 to 5 and builds "a#b#".
  std::size_t at = 0;
  Search s(*pattern_, text);
  while (s.next()) {
    const Match m = s.current();
    out.append(text.substr(at, m.start - at));
    out.append(with);
    at = m.end;
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace app
