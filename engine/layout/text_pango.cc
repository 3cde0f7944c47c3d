#include "engine/layout/text_pango.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "engine/layout/icon_fonts.h"

namespace ui {
namespace {

constexpr double kDefaultFontSize = 14;

// Widens 0..255 to Pango's 0..65535 with both ends exact: 255 * 257 = 65535, and 128 gives 32896.
guint16 channel(int v) {
  return guint16(v * 257);
}

// The list takes ownership of the attribute, so callers do not free it. The range is set first
// because the list is sorted by start index.
void add(PangoAttrList* list, PangoAttribute* a, guint start, guint end) {
  a->start_index = start;
  a->end_index = end;
  pango_attr_list_insert(list, a);
}

}  // namespace

PangoWrapMode wrapModeFor(std::string_view text) {
  // Shaping a run this long again at each line costs about a millisecond in all.
  constexpr std::size_t kLongestWordWrappedRun = 512;
  std::size_t run = 0;
  for (const char c : text) {
    // Counts bytes, not characters: 171 three-byte characters without a space make 513 and switch
    // to character wrapping, while a run of exactly 512 still wraps at words.
    run = c == ' ' || c == '\t' || c == '\n' || c == '\r' ? 0 : run + 1;
    if (run > kLongestWordWrappedRun) return PANGO_WRAP_CHAR;
  }
  return PANGO_WRAP_WORD_CHAR;
}

PangoFontDescription* fontFor(const TextStyle& style) {
  PangoFontDescription* d = pango_font_description_new();
  if (style.fontFamily) pango_font_description_set_family(d, style.fontFamily->c_str());
  // An absolute size is in pixels rather than points, so 14 becomes 14336 Pango units whatever the
  // resolution.
  pango_font_description_set_absolute_size(d,
                                           style.fontSize.value_or(kDefaultFontSize) * PANGO_SCALE);
  if (style.fontWeight)
    pango_font_description_set_weight(d, PangoWeight(std::clamp(*style.fontWeight, 100, 1000)));
  if (style.fontStyle == FontStyle::italic) pango_font_description_set_style(d, PANGO_STYLE_ITALIC);
  return d;
}

void addStyleAttributes(PangoAttrList* list, const TextStyle& style, guint start, guint end,
                        bool look) {
  // Also catches a span that starts at or beyond the end of the text, whose clipped end is no
  // longer after its start.
  if (start >= end) return;
  if (look) {
    PangoFontDescription* font = fontFor(style);
    if (!style.fontFamily) pango_font_description_unset_fields(font, PANGO_FONT_MASK_FAMILY);
    add(list, pango_attr_font_desc_new(font), start, end);
    // The attribute holds a copy of the description, so this one can go.
    pango_font_description_free(font);
    if (style.color) {
      const Color& c = *style.color;
      add(list, pango_attr_foreground_new(channel(c.red()), channel(c.green()), channel(c.blue())),
          start, end);
      add(list, pango_attr_foreground_alpha_new(channel(c.alpha())), start, end);
    }
  }
  // From here on look no longer matters, since a font description cannot carry spacing, decoration
  // or features.
  if (style.letterSpacing)
    add(list, pango_attr_letter_spacing_new(int(*style.letterSpacing * PANGO_SCALE)), start, end);
  if (style.decoration == TextDecoration::underline)
    add(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, end);
  if (style.decoration == TextDecoration::lineThrough)
    add(list, pango_attr_strikethrough_new(TRUE), start, end);
  if (!style.fontFeatures.empty()) {
    std::string features;
    // Joins the features with commas, so "tnum" and "liga=0" become "tnum,liga=0".
    for (const auto& f : style.fontFeatures) features += (features.empty() ? "" : ",") + f;
    add(list, pango_attr_font_features_new(features.c_str()), start, end);
  }
}

namespace {

bool fontInstalled(const std::string& family) {
  PangoFontFamily** families = nullptr;
  int count = 0;
  pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &count);
  bool found = false;
  for (int i = 0; i < count && !found; ++i)
    found = g_ascii_strcasecmp(pango_font_family_get_name(families[i]), family.c_str()) == 0;
  // Only the array is ours to free; the families belong to the font map.
  g_free(families);
  return found;
}

// Plain Unicode stand-ins for the engine's icons where the icon font is not installed.
std::string iconFallback(const IconData& icon) {
  static const std::pair<IconData, const char*> symbols[] = {
      {Icons::add, "+"},
      {Icons::arrow_back, "←"},
      {Icons::check, "✓"},
      {Icons::close, "✕"},
      {Icons::delete_, "🗑"},
      {Icons::edit, "✎"},
      {Icons::menu, "☰"},
      {Icons::more_vert, "⋮"},
      {Icons::search, "⌕"},
      {Icons::expand_more, "⌄"},
      {Icons::refresh, "↻"},
      {Icons::error, "⚠"},
      {Icons::chevron_left, "‹"},
      {Icons::chevron_right, "›"},
      {Icons::keyboard_arrow_down, "⌄"},
      {Icons::calendar_today, "📅"},
      {Icons::visibility, "👁"},
      {Icons::image, "🖼"},
  };
  for (const auto& [data, text] : symbols)
    if (data == icon) return text;
  return "□";
}

}  // namespace

PangoAttrList* textAttributes(const RawTextProps& p, bool baseLook) {
  PangoAttrList* list = pango_attr_list_new();
  // The base style goes in first, so that a span's attributes win where both set the same thing.
  addStyleAttributes(list, p.style, 0, guint(p.text.size()), baseLook);
  guint at = 0;
  for (const auto& span : p.spans) {
    // Spans lie end to end: "Paid " covers bytes 0 to 5 and "in full" 5 to 12. In a text of only 8
    // bytes the second would be clipped to 5 to 8.
    guint end = at + guint(span.text.size());
    addStyleAttributes(list, span.style, at, std::min<guint>(end, guint(p.text.size())));
    at = end;
  }
  return list;
}

std::pair<std::string, TextStyle> iconText(const IconData& icon, double size, Color color) {
  static std::map<std::string, bool> installed;
  auto it = installed.find(icon.fontFamily);
  if (it == installed.end()) {
    // The answer is kept: asked before the shipped fonts are added, as when the first thing a
    // process lays out is an icon, it would stay false and every icon draw as its stand-in.
    registerFonts();
    it = installed.emplace(icon.fontFamily, fontInstalled(icon.fontFamily)).first;
  }
  TextStyle style{.color = color, .fontSize = size};
  if (!it->second) {
    style.fontSize = size * 0.8;
    return {iconFallback(icon), style};
  }
  // g_unichar_to_utf8 writes at most 6 bytes and no terminator, so the zeroed buffer is what ends
  // the string.
  gchar utf8[8] = {};
  g_unichar_to_utf8(gunichar(icon.codePoint), utf8);
  style.fontFamily = icon.fontFamily;
  return {utf8, style};
}

PangoTextMeasurer::PangoTextMeasurer()
    : context_(pango_font_map_create_context(pango_cairo_font_map_get_default())),
      layout_(pango_layout_new(context_)) {}

PangoTextMeasurer::~PangoTextMeasurer() {
  g_object_unref(layout_);
  g_object_unref(context_);
}

double PangoTextMeasurer::lineWidth(std::string_view text, const TextStyle& style) {
  // The length is passed because a string_view need not end in a zero byte.
  pango_layout_set_text(layout_, text.data(), int(text.size()));
  PangoFontDescription* font = fontFor(style);
  pango_layout_set_font_description(layout_, font);
  pango_font_description_free(font);
  PangoAttrList* list = pango_attr_list_new();
  if (style.letterSpacing)
    pango_attr_list_insert(list,
                           pango_attr_letter_spacing_new(int(*style.letterSpacing * PANGO_SCALE)));
  // Set even when the list is empty, or the letter spacing of an earlier call would carry over
  // into this width.
  pango_layout_set_attributes(layout_, list);
  pango_attr_list_unref(list);
  PangoRectangle logical;
  // The layout has no width set, so nothing wraps; text with a newline gives the width of its
  // widest line.
  pango_layout_get_extents(layout_, nullptr, &logical);
  return double(logical.width) / PANGO_SCALE;
}

}  // namespace ui
