#include "app/services/material_inventory_matcher.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "app/utils/string_key_table.h"
#include "app/utils/unicode_text.h"

namespace app {
namespace {

// Each byte as it stands in a key: letters lower-cased, digits, "/", "." and the double quote
// kept, everything else 0 (a gap).
constexpr std::array<char, 256> kKeyChars = [] {
  std::array<char, 256> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<char>(c);
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<char>(c - 'A' + 'a');
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<char>(c);
  t['/'] = '/';
  t['.'] = '.';
  t['"'] = '"';
  return t;
}();

// Lower-cased; every run of other characters (punctuation, accented letters, white space) is one
// space, so "2X4-8 Stud" and "2x4 8 stud" compare equal. Written into `out`, whose storage a
// caller may reuse from key to key.
void keyInto(std::string_view text, std::string& out) {
  auto write = [&out](std::string_view from) {
    out.resize(from.size());
    std::size_t n = 0;
    bool gap = false;
    unsigned char high = 0;
    // Without branches on the text: a gap between words was a mispredicted jump each. Both
    // stores land at or before the character read (a space only replaces a dropped one), and
    // what is not kept is overwritten or cut off.
    char* o = out.data();
    for (char c : from) {
      high |= static_cast<unsigned char>(c);
      const char k = kKeyChars[static_cast<unsigned char>(c)];
      const bool keep = k != 0;
      o[n] = ' ';
      n += static_cast<std::size_t>(gap & keep & (n > 0));
      o[n] = k;
      n += static_cast<std::size_t>(keep);
      gap = !keep;
    }
    out.resize(n);
    return high < 0x80;
  };
  // Some letters outside ASCII lower-case into it (the Kelvin sign into "k"): such a text is
  // lowered first and written again.
  if (!write(text)) write(toLowerText(text));
}
// What a key holds, to pass over most descriptions without a substring search: a text that
// contains another holds all its characters and all its pairs of neighbouring characters.
// Each byte's bit in a signature, looked up: a chain of comparisons was a mispredicted jump at
// each change between letters, digits and the rest.
constexpr std::array<std::uint8_t, 256> kSignatureBits = [] {
  std::array<std::uint8_t, 256> t{};
  t.fill(39);
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<std::uint8_t>(c - 'a');
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<std::uint8_t>(26 + (c - '0'));
  t['/'] = 36;
  t['.'] = 37;
  t['"'] = 38;
  return t;
}();

struct Signature {
  std::uint64_t chars = 0, pairs = 0;

  explicit Signature(std::string_view key) {
    char previous = 0;
    for (char c : key) {
      const int bit = kSignatureBits[static_cast<unsigned char>(c)];
      chars |= std::uint64_t{1} << bit;
      if (previous != 0)
        pairs |= std::uint64_t{1} << ((static_cast<unsigned>(previous) * 31u + bit) & 63u);
      previous = c;
    }
  }
  bool within(const Signature& other) const {
    return (chars & ~other.chars) == 0 && (pairs & ~other.pairs) == 0;
  }
};

// As the toolkit counts text: UTF-16 units.
std::size_t textLength(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;
    if (c >= 0xF0) ++n;
  }
  return n;
}

constexpr std::uint32_t kNone = UINT32_MAX;

}  // namespace

struct MaterialCatalog::Index {
  // The first part in catalog order whose part or manufacturer number, barcode or description
  // has a key.
  struct Firsts {
    std::uint32_t number = kNone, barcode = kNone, description = kNone;
  };
  // A description with a key of at least 4 characters, in the order of the containment search.
  struct Described {
    Signature signature;
    std::uint32_t length;
    std::uint32_t part;
  };

  std::vector<MaterialCatalogPart> parts;
  StringKeyTable<Firsts> keys;
  std::vector<Described> byLength;  // longest description first
  std::vector<std::string> describedKeys;
  // Each description is filed under one run of four characters of its key, the one fewest
  // descriptions share, so that a title finds the descriptions it contains from the runs it holds
  // with few candidates each. Buckets by a hash of the run; positions in byLength ascending.
  static constexpr std::size_t kBuckets = 1 << 16;
  std::vector<std::uint32_t> anchorStart;   // kBuckets + 1 offsets into anchored
  // One bit per bucket that files a description: most runs of a title file none, and the bits
  // stay in the nearest cache where the offsets do not.
  std::vector<std::uint64_t> anchorBits;
  std::vector<std::uint32_t> anchored;      // positions in byLength
  std::vector<std::uint32_t> anchorOffset;  // by position in byLength: where its run starts
  // Every run of every description: the descriptions holding a run, by bucket (kBuckets + 1
  // offsets into holding; a description holding a run twice is there twice).
  std::vector<std::uint32_t> runStart, holding;
  std::size_t longestKey = 0;

  explicit Index(std::vector<MaterialCatalogPart> all)
      : parts(std::move(all)), keys(parts.size() * 4, keyBytes(parts)) {
    // One buffer for every key: the table keeps its own copy of each.
    std::string key;
    auto add = [&](const std::optional<std::string>& text, std::uint32_t Firsts::*slot,
                   std::uint32_t i) -> std::string_view {
      if (!text) return {};
      keyInto(*text, key);
      if (key.empty()) return {};
      std::uint32_t& first = keys[key].*slot;
      if (first == kNone) first = i;
      return key;
    };
    // Sorted as small entries: the keys stay in place until they move into describedKeys.
    struct Entry {
      std::uint32_t length, part, key;
    };
    std::vector<Entry> described;
    std::vector<std::string> descriptionKeys;
    described.reserve(parts.size());
    descriptionKeys.reserve(parts.size());
    for (std::uint32_t i = 0; i < parts.size(); ++i) {
      const MaterialCatalogPart& p = parts[i];
      add(p.partNumber, &Firsts::number, i);
      add(p.mfgPartNumber, &Firsts::number, i);
      add(p.barcode, &Firsts::barcode, i);
      const std::string_view description = add(p.description, &Firsts::description, i);
      if (description.size() >= 4) {
        described.push_back({static_cast<std::uint32_t>(textLength(*p.description)), i,
                             static_cast<std::uint32_t>(descriptionKeys.size())});
        descriptionKeys.emplace_back(description);
      }
    }
    // Equal lengths keep catalog order.
    std::stable_sort(described.begin(), described.end(),
                     [](const Entry& a, const Entry& b) { return a.length > b.length; });
    byLength.reserve(described.size());
    describedKeys.reserve(described.size());
    for (const Entry& d : described) {
      std::string& key = descriptionKeys[d.key];
      longestKey = std::max(longestKey, key.size());
      byLength.push_back({Signature(key), static_cast<std::uint32_t>(key.size()), d.part});
      describedKeys.push_back(std::move(key));
    }
    if (!describedKeys.empty()) fileAnchors();
  }

  static std::size_t keyBytes(const std::vector<MaterialCatalogPart>& parts) {
    std::size_t n = 0;
    for (const MaterialCatalogPart& p : parts)
      for (const auto* text : {&p.partNumber, &p.mfgPartNumber, &p.barcode, &p.description})
        n += *text ? (*text)->size() : 0;
    return n;
  }

  static std::uint32_t bucketAt(std::string_view text, std::size_t at) {
    std::uint32_t four = 0;
    std::memcpy(&four, text.data() + at, 4);
    return (four * 2654435761u) >> 16;
  }

  void fileAnchors() {
    // Counted in place of the offsets, then summed into them.
    runStart.assign(kBuckets + 1, 0);
    for (const std::string& key : describedKeys)
      for (std::size_t at = 0; at + 4 <= key.size(); ++at) ++runStart[bucketAt(key, at) + 1];
    for (std::size_t b = 0; b < kBuckets; ++b) runStart[b + 1] += runStart[b];
    auto shared = [&](std::uint32_t b) { return runStart[b + 1] - runStart[b]; };
    holding.resize(runStart[kBuckets]);
    // Where each bucket's next entry goes; one block for both fillings.
    std::vector<std::uint32_t> next(runStart.begin(), runStart.end() - 1);
    for (std::size_t k = 0; k < describedKeys.size(); ++k)
      for (std::size_t at = 0; at + 4 <= describedKeys[k].size(); ++at)
        holding[next[bucketAt(describedKeys[k], at)]++] = static_cast<std::uint32_t>(k);
    std::vector<std::uint32_t> bucketOf(describedKeys.size());
    anchorOffset.resize(describedKeys.size());
    anchorStart.assign(kBuckets + 1, 0);
    for (std::size_t k = 0; k < describedKeys.size(); ++k) {
      const std::string& key = describedKeys[k];
      // The first run fewest descriptions share, its count kept rather than looked up again.
      std::size_t best = 0;
      std::uint32_t fewest = shared(bucketAt(key, 0));
      for (std::size_t at = 1; at + 4 <= key.size(); ++at) {
        const std::uint32_t n = shared(bucketAt(key, at));
        const bool fewer = n < fewest;
        best = fewer ? at : best;
        fewest = fewer ? n : fewest;
      }
      bucketOf[k] = bucketAt(key, best);
      anchorOffset[k] = static_cast<std::uint32_t>(best);
      ++anchorStart[bucketOf[k] + 1];
    }
    anchorBits.assign(kBuckets / 64, 0);
    for (std::size_t b = 0; b < kBuckets; ++b) {
      if (anchorStart[b + 1] != 0) anchorBits[b / 64] |= std::uint64_t{1} << (b % 64);
      anchorStart[b + 1] += anchorStart[b];
    }
    anchored.resize(describedKeys.size());
    next.assign(anchorStart.begin(), anchorStart.end() - 1);
    for (std::size_t k = 0; k < describedKeys.size(); ++k)
      anchored[next[bucketOf[k]]++] = static_cast<std::uint32_t>(k);
  }

  const Firsts* firsts(std::string_view key) const { return keys.find(key); }
  const MaterialCatalogPart* part(std::uint32_t i) const {
    return i == kNone ? nullptr : &parts[i];
  }

  // The first description in byLength whose key the title contains (a shorter one) or that
  // contains the title (one at least as long). The shorter ones are found from their filed
  // runs, so a title of any length costs one lookup per character.
  const MaterialCatalogPart* containing(std::string_view title) const {
    if (byLength.empty()) return nullptr;
    std::uint32_t found = kNone;
    for (std::size_t at = 0; at + 4 <= title.size(); ++at) {
      const std::uint32_t bucket = bucketAt(title, at);
      if ((anchorBits[bucket / 64] >> (bucket % 64) & 1) == 0) continue;
      for (std::uint32_t e = anchorStart[bucket]; e < anchorStart[bucket + 1]; ++e) {
        const std::uint32_t k = anchored[e];
        if (k >= found) break;
        const std::string& key = describedKeys[k];
        if (key.size() >= title.size() || anchorOffset[k] > at) continue;
        const std::size_t start = at - anchorOffset[k];
        if (title.compare(start, key.size(), key) == 0) found = k;
      }
    }
    if (title.size() > longestKey) return found == kNone ? nullptr : &parts[byLength[found].part];
    const Signature own(title);
    auto contains = [&](std::uint32_t k) {
      const Described& d = byLength[k];
      return d.length >= title.size() && own.within(d.signature) &&
             describedKeys[k].find(title) != std::string::npos;
    };
    if (title.size() >= 4) {
      // A description that contains the title holds each of its runs: the rarest one names
      // every candidate.
      auto holders = [&](std::uint32_t b) { return runStart[b + 1] - runStart[b]; };
      std::uint32_t rarest = bucketAt(title, 0);
      std::uint32_t fewest = holders(rarest);
      for (std::size_t at = 1; at + 4 <= title.size(); ++at) {
        const std::uint32_t b = bucketAt(title, at);
        const std::uint32_t n = holders(b);
        const bool fewer = n < fewest;
        rarest = fewer ? b : rarest;
        fewest = fewer ? n : fewest;
      }
      for (std::uint32_t e = runStart[rarest]; e < runStart[rarest + 1]; ++e) {
        const std::uint32_t k = holding[e];
        if (k >= found) break;
        if (contains(k)) {
          found = k;
          break;
        }
      }
    } else {
      for (std::uint32_t k = 0; k < found && k < byLength.size(); ++k) {
        if (contains(k)) {
          found = k;
          break;
        }
      }
    }
    return found == kNone ? nullptr : &parts[byLength[found].part];
  }
};

MaterialCatalog::MaterialCatalog() : MaterialCatalog(std::vector<MaterialCatalogPart>{}) {}

MaterialCatalog::MaterialCatalog(std::vector<MaterialCatalogPart> parts)
    : index_(std::make_shared<const Index>(std::move(parts))) {}

const std::vector<MaterialCatalogPart>& MaterialCatalog::parts() const {
  return index_->parts;
}

std::shared_ptr<const MaterialCatalogPart> MaterialCatalog::shared(
    const MaterialCatalogPart* part) const {
  if (!part) return nullptr;
  return std::shared_ptr<const MaterialCatalogPart>(index_, part);
}

std::string MaterialCatalogPart::label() const {
  if (partNumber) {
    std::string number = trimText(*partNumber);
    if (!number.empty()) return number;
  }
  if (description) {
    std::string text = trimText(*description);
    if (!text.empty()) return text;
  }
  return "Part " + std::to_string(id);
}

std::optional<double> MatchedMaterialLine::unitPrice() const {
  if (line.unitPrice) return line.unitPrice;
  if (!part) return std::nullopt;
  return part->cost ? part->cost : part->price;
}

std::optional<double> MatchedMaterialLine::lineTotal() const {
  const auto price = unitPrice();
  if (!price) return std::nullopt;
  return *price * line.quantity;
}

MaterialInventoryMatcher& MaterialInventoryMatcher::instance() {
  static MaterialInventoryMatcher* matcher = new MaterialInventoryMatcher();
  return *matcher;
}

namespace {

// The part a line links to, or none.
const MaterialCatalogPart* partFor(const MaterialLine& line, const MaterialCatalog::Index& index) {
  // Reused from line to line: a key per line was an allocation each.
  thread_local std::string key;
  if (line.partNumber) {
    keyInto(*line.partNumber, key);
    if (!key.empty()) {
      if (const auto* f = index.firsts(key)) {
        if (f->number != kNone) return index.part(f->number);
        if (f->barcode != kNone) return index.part(f->barcode);
      }
    }
  }
  keyInto(line.title, key);
  if (key.empty()) return nullptr;
  if (const auto* f = index.firsts(key)) {
    if (f->number != kNone) return index.part(f->number);
    if (f->description != kNone) return index.part(f->description);
  }
  return index.containing(key);
}

}  // namespace

MatchedMaterialLine MaterialInventoryMatcher::match(const MaterialLine& line,
                                                    const MaterialCatalog& catalog) {
  return MatchedMaterialLine{line, catalog.shared(partFor(line, *catalog.index_))};
}

MatchedMaterialLine MaterialInventoryMatcher::match(MaterialLine&& line,
                                                    const MaterialCatalog& catalog) {
  auto part = catalog.shared(partFor(line, *catalog.index_));
  return MatchedMaterialLine{std::move(line), std::move(part)};
}

}  // namespace app
