#include "app/utils/ecma_regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <stdexcept>

namespace app {
namespace {

// JavaScript's WhiteSpace and LineTerminator code points, as class members.
constexpr std::string_view kSpaceMembers =
    "\\t\\n\\u000B\\f\\r \\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F"
    "\\u205F\\u3000\\uFEFF";
constexpr std::string_view kLineTerminators = "\\n\\r\\u2028\\u2029";

pcre2_code* codeOf(void* p) {
  return static_cast<pcre2_code*>(p);
}

// Rewrites the escapes whose meaning differs between the two dialects; everything else passes.
std::string translate(std::string_view p) {
  std::string out;
  out.reserve(p.size() + 16);
  bool inClass = false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char c = p[i];
    if (c == '\\' && i + 1 < p.size()) {
      const char e = p[i + 1];
      ++i;
      if (e == 's') {
        if (inClass) {
          out += kSpaceMembers;
        } else {
          out += "[";
          out += kSpaceMembers;
          out += "]";
        }
      } else if (e == 'S') {
        if (inClass) throw std::logic_error("\\S inside a character class is not supported");
        out += "[^";
        out += kSpaceMembers;
        out += "]";
      } else if (e == 'v') {
        out += "\\u000B";  // PCRE2's \v is every vertical space
      } else {
        out += '\\';
        out += e;
      }
      continue;
    }
    if (inClass) {
      if (c == ']') inClass = false;
      out += c;
      continue;
    }
    if (c == '[') {
      // "[]" never matches and "[^]" matches anything in JavaScript; PCRE2 reads "]" there as a
      // member.
      if (p.substr(i, 2) == "[]") {
        out += "(*FAIL)";
        ++i;
        continue;
      }
      if (p.substr(i, 3) == "[^]") {
        out += "(?s:.)";
        i += 2;
        continue;
      }
      inClass = true;
      out += c;
      if (i + 1 < p.size() && p[i + 1] == '^') out += p[++i];
      continue;
    }
    if (c == '.') {
      out += "[^";
      out += kLineTerminators;
      out += "]";
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

EcmaRegex::EcmaRegex(std::string_view pattern, Options options) : translated_(translate(pattern)) {
  std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> context(
      pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
  pcre2_set_compile_extra_options(context.get(), PCRE2_EXTRA_ALT_BSUX);
  // Multi-line "^" and "$" see the same line ends as ".".
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);
  uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_ALT_BSUX;
  flags |= options.multiLine ? PCRE2_MULTILINE : PCRE2_DOLLAR_ENDONLY;
  if (options.ignoreCase) flags |= PCRE2_CASELESS;
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated_.data()),
                                   translated_.size(), flags, &error, &offset, context.get());
  if (code == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    throw std::logic_error("Bad pattern " + std::string(pattern) + ": " +
                           reinterpret_cast<const char*>(message));
  }
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter when unavailable
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groupCount_);
  code_ = code;
}

EcmaRegex::~EcmaRegex() {
  if (code_ != nullptr) pcre2_code_free(codeOf(code_));
}

EcmaRegex::EcmaRegex(EcmaRegex&& other) noexcept
    : code_(other.code_), groupCount_(other.groupCount_), translated_(std::move(other.translated_)) {
  other.code_ = nullptr;
}

EcmaRegex& EcmaRegex::operator=(EcmaRegex&& other) noexcept {
  if (this != &other) {
    if (code_ != nullptr) pcre2_code_free(codeOf(code_));
    code_ = other.code_;
    groupCount_ = other.groupCount_;
    translated_ = std::move(other.translated_);
    other.code_ = nullptr;
  }
  return *this;
}

namespace {

// Match data for every search of a thread, grown for the pattern with the most groups: a block
// per search was an allocation and a free each time, most of a short search's cost.
pcre2_match_data* threadMatchData(uint32_t pairs) {
  struct Holder {
    pcre2_match_data* data = nullptr;
    uint32_t pairs = 0;
    ~Holder() {
      if (data != nullptr) pcre2_match_data_free(data);
    }
  };
  thread_local Holder held;
  if (held.pairs < pairs) {
    pcre2_match_data* grown = pcre2_match_data_create(pairs, nullptr);
    if (grown == nullptr) throw std::bad_alloc();
    if (held.data != nullptr) pcre2_match_data_free(held.data);
    held.data = grown;
    held.pairs = pairs;
  }
  return held.data;
}

}  // namespace

const std::size_t* EcmaRegex::search(std::string_view text, std::size_t from, int& rc) const {
  if (code_ == nullptr || from > text.size()) return nullptr;
  pcre2_match_data* data = threadMatchData(groupCount_ + 1);
  rc = pcre2_match(codeOf(code_), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0,
                   data, nullptr);
  if (rc == PCRE2_ERROR_NOMATCH) return nullptr;
  if (rc < 0) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(rc, message, sizeof message);
    throw std::runtime_error(std::string("Regular expression failed: ") +
                             reinterpret_cast<const char*>(message));
  }
  return pcre2_get_ovector_pointer(data);
}

bool EcmaRegex::contains(std::string_view text) const {
  int rc = 0;
  return search(text, 0, rc) != nullptr;
}

std::optional<EcmaRegex::Match> EcmaRegex::find(std::string_view text, std::size_t from) const {
  int rc = 0;
  const PCRE2_SIZE* ovector = search(text, from, rc);
  if (ovector == nullptr) return std::nullopt;
  Match m;
  m.start = ovector[0];
  m.end = ovector[1];
  // Groups past the last that took part are unset; the vector still has one slot per group.
  m.groups.resize(groupCount_ + 1);
  for (uint32_t g = 0; g <= groupCount_ && g < static_cast<uint32_t>(rc); ++g) {
    if (ovector[2 * g] == PCRE2_UNSET) continue;
    m.groups[g].emplace(text.substr(ovector[2 * g], ovector[2 * g + 1] - ovector[2 * g]));
  }
  return m;
}

}  // namespace app
