// Shaped text kept across frames and render trees: Pango layouts of paragraphs, laid out, by their
// text, look and line breaking. Shaping, itemising and finding breaks is most of what a paragraph
// costs, so a paragraph made again for the same text (a list row scrolled back, a page opened
// again) or measured again at a width it had takes the lines already made. Bounded by an estimate
// of the memory the layouts hold; the least recently used go first. Layout runs on one thread.
#pragma once

#include <pango/pango.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

#include "engine/widgets/text.h"

namespace ui {

// Whether two texts break into the same lines and glyphs: text, styles, spans, alignment, limits.
bool sameTextLines(const RawTextProps& a, const RawTextProps& b);

class TextLayoutCache {
 public:
  // The one layout shares (the same Pango context for all paragraphs).
  static TextLayoutCache& shared();

  explicit TextLayoutCache(std::size_t capacityBytes);
  ~TextLayoutCache();
  TextLayoutCache(const TextLayoutCache&) = delete;
  TextLayoutCache& operator=(const TextLayoutCache&) = delete;

  // The layout of text broken at width, ellipsize and height (Pango's values), laid out; null when
  // none is kept. Borrowed: a caller that keeps it takes a reference. Others share it, so it is
  // never changed; breaking it otherwise takes a layout of one's own.
  PangoLayout* find(const RawTextProps& text, int width, PangoEllipsizeMode ellipsize, int height);
  // Keeps layout, configured for text with its breaking set; it is laid out here if it was not.
  void insert(const RawTextProps& text, PangoLayout* layout);

  // A smaller capacity lets go of layouts at once; 0 keeps none.
  void setCapacity(std::size_t bytes);
  std::size_t capacity() const { return capacity_; }
  // The estimate of what the kept layouts hold, never above the capacity.
  std::size_t bytes() const { return bytes_; }
  std::size_t size() const { return entries_.size(); }
  void clear();

  struct Stats {
    std::uint64_t hits = 0;
    std::uint64_t misses = 0;
  };
  const Stats& stats() const { return stats_; }

 private:
  struct Entry {
    RawTextProps text;  // without tap handlers
    int width;
    PangoEllipsizeMode ellipsize;
    int height;
    std::size_t hash;
    std::size_t bytes;
    PangoLayout* layout;
  };
  using List = std::list<Entry>;
  List::iterator lookup(const RawTextProps& text, int width, PangoEllipsizeMode ellipsize,
                        int height, std::size_t hash);
  void evictTo(std::size_t bytes);

  std::size_t capacity_;
  std::size_t bytes_ = 0;
  // Most recently used first.
  List entries_;
  std::unordered_multimap<std::size_t, List::iterator> byHash_;
  Stats stats_;
};

}  // namespace ui
