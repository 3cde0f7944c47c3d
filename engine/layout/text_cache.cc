/*
 * Keeps laid-out Pango layouts in a list ordered by last use, with a multimap from hash to list
 * position beside it. find and insert both hash the text with its breaking values, and lookup
 * settles collisions by full comparison. Only evictTo removes entries, so the list, the index, the
 * byte total and the references held on layouts stay in step.
 */
#include "engine/layout/text_cache.h"

#include <cstring>
#include <functional>
#include <string_view>

namespace ui {

namespace {

// Room for a few thousand paragraphs of a screen's usual length.
constexpr std::size_t kDefaultCapacity = 8u << 20;

void mix(std::size_t& h, std::size_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
}

// Colour, alignment and line limits are left out, so such variants share a hash and lookup tells
// them apart. Nothing that sameTextLines ignores may be mixed in, or equal texts would miss each
// other.
std::size_t hashOf(const RawTextProps& t, int width, PangoEllipsizeMode ellipsize, int height) {
  std::size_t h = std::hash<std::string_view>{}(t.text);
  mix(h, std::size_t(std::uint32_t(width)));
  mix(h, std::size_t(ellipsize));
  mix(h, std::size_t(std::uint32_t(height)));
  double size = t.style.fontSize.value_or(0);
  std::uint64_t bits = 0;
  // The bits are hashed, not the value cast to an integer, so 14 and 14.5 differ.
  std::memcpy(&bits, &size, sizeof bits);
  mix(h, std::size_t(bits));
  mix(h, std::size_t(t.style.fontWeight.value_or(0)));
  mix(h, t.spans.size());
  return h;
}

// What a laid-out layout holds, roughly: the object and its lines, and per byte of text its
// glyphs, clusters and break attributes.
std::size_t estimateBytes(const RawTextProps& t, PangoLayout* layout) {
  std::size_t text = t.text.size();
  for (const auto& span : t.spans) text += span.text.size();
  // A text of 100 bytes without spans on 2 lines counts 768 + 4800 + 200 + 192 = 5960.
  return 768 + 48 * t.text.size() + 2 * text +
         96 * std::size_t(pango_layout_get_line_count(layout));
}

}  // namespace

bool sameTextLines(const RawTextProps& a, const RawTextProps& b) {
  if (a.text != b.text || !(a.style == b.style) || a.textAlign != b.textAlign ||
      a.maxLines != b.maxLines || a.overflow != b.overflow || a.softWrap != b.softWrap ||
      a.spans.size() != b.spans.size())
    return false;
  for (std::size_t i = 0; i < a.spans.size(); ++i)
    if (a.spans[i].text != b.spans[i].text || !(a.spans[i].style == b.spans[i].style)) return false;
  return true;
}

TextLayoutCache& TextLayoutCache::shared() {
  // Never destroyed: layouts outlive static destruction order safely this way.
  static auto* cache = new TextLayoutCache(kDefaultCapacity);
  return *cache;
}

TextLayoutCache::TextLayoutCache(std::size_t capacityBytes) : capacity_(capacityBytes) {}

TextLayoutCache::~TextLayoutCache() {
  clear();
}

TextLayoutCache::List::iterator TextLayoutCache::lookup(const RawTextProps& text, int width,
                                                        PangoEllipsizeMode ellipsize, int height,
                                                        std::size_t hash) {
  // Changes neither the order of use nor the counters, so insert can call it too.
  auto [from, to] = byHash_.equal_range(hash);
  for (auto it = from; it != to; ++it) {
    const Entry& e = *it->second;
    if (e.width == width && e.ellipsize == ellipsize && e.height == height &&
        sameTextLines(e.text, text))
      return it->second;
  }
  return entries_.end();
}

PangoLayout* TextLayoutCache::find(const RawTextProps& text, int width,
                                   PangoEllipsizeMode ellipsize, int height) {
  auto it = lookup(text, width, ellipsize, height, hashOf(text, width, ellipsize, height));
  if (it == entries_.end()) {
    ++stats_.misses;
    return nullptr;
  }
  // splice relinks the node without copying it, so the iterator in byHash_ stays valid.
  entries_.splice(entries_.begin(), entries_, it);
  ++stats_.hits;
  return it->layout;
}

void TextLayoutCache::insert(const RawTextProps& text, PangoLayout* layout) {
  if (capacity_ == 0) return;
  // The key is read from the layout itself, so its breaking must be set before this call.
  int width = pango_layout_get_width(layout), height = pango_layout_get_height(layout);
  PangoEllipsizeMode ellipsize = pango_layout_get_ellipsize(layout);
  std::size_t hash = hashOf(text, width, ellipsize, height);
  if (lookup(text, width, ellipsize, height, hash) != entries_.end()) return;
  // Lines are made now, once, for everyone who finds the layout.
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  Entry e{.text = {},
          .width = width,
          .ellipsize = ellipsize,
          .height = height,
          .hash = hash,
          .bytes = estimateBytes(text, layout),
          .layout = layout};
  e.text.text = text.text;
  e.text.style = text.style;
  e.text.textAlign = text.textAlign;
  e.text.maxLines = text.maxLines;
  e.text.overflow = text.overflow;
  e.text.softWrap = text.softWrap;
  for (const auto& span : text.spans) e.text.spans.push_back({span.text, span.style, {}});
  // Returning here keeps an oversized layout from emptying the cache, and keeps the subtraction
  // below from wrapping around.
  if (e.bytes > capacity_) return;
  evictTo(capacity_ - e.bytes);
  // Taken after the last early return, so a declined layout gains no reference.
  g_object_ref(layout);
  bytes_ += e.bytes;
  entries_.push_front(std::move(e));
  byHash_.emplace(entries_.front().hash, entries_.begin());
}

void TextLayoutCache::evictTo(std::size_t bytes) {
  while (bytes_ > bytes && !entries_.empty()) {
    auto last = std::prev(entries_.end());
    auto [from, to] = byHash_.equal_range(last->hash);
    // Entries may share a hash, so the one index item pointing at last is erased, not the whole
    // key.
    for (auto it = from; it != to; ++it)
      if (it->second == last) {
        byHash_.erase(it);
        break;
      }
    bytes_ -= last->bytes;
    g_object_unref(last->layout);
    entries_.erase(last);
  }
}

void TextLayoutCache::setCapacity(std::size_t bytes) {
  capacity_ = bytes;
  evictTo(bytes);
}

void TextLayoutCache::clear() {
  // Every entry counts at least 768 bytes, so a total of 0 means none is left. Capacity and
  // counters stay.
  evictTo(0);
}

}  // namespace ui
