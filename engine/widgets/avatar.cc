/*
 * Builds a round avatar and derives the initials it can show. CircleAvatar resolves a badge first
 * by wrapping a badge-free copy of itself, then defers to a Builder, where the theme is within
 * reach. There a fallback face is chosen and, with a background image, shown while that image
 * loads or fails. initialsOf is a separate helper: the caller passes its result in as the
 * initials.
 */
#include "engine/widgets/avatar.h"

#include <cctype>
#include <vector>

#include "engine/core/builders.h"
#include "engine/core/theme.h"
#include "engine/widgets/basic.h"

namespace ui {

namespace {

// The length of the UTF-8 sequence that starts with byte c.
std::size_t sequenceLength(unsigned char c) {
  // The high bits of a lead byte give the length: 0xC3 & 0xE0 is 0xC0, so "é" takes 2 bytes. A
  // stray continuation byte counts as 1, so a scan still moves on.
  if (c < 0x80) return 1;
  if ((c & 0xe0) == 0xc0) return 2;
  if ((c & 0xf0) == 0xe0) return 3;
  if ((c & 0xf8) == 0xf0) return 4;
  return 1;
}

// Takes an unsigned char because std::isspace is undefined for negative values. An apostrophe does
// not split, so "O'Neil" is one word.
bool isSeparator(unsigned char c) {
  return std::isspace(c) || c == '-' || c == '.' || c == ',' || c == '_' || c == '(' || c == ')';
}

}  // namespace

std::string initialsOf(std::string_view name, int count) {
  // The first character of each word; digits and symbols do not start one.
  std::vector<std::string> firsts;
  bool atStart = true;
  for (std::size_t i = 0; i < name.size();) {
    auto c = static_cast<unsigned char>(name[i]);
    // Capped at the bytes left, so a sequence cut off at the end of the name cannot carry i past
    // it.
    std::size_t len = std::min(sequenceLength(c), name.size() - i);
    if (isSeparator(c)) {
      atStart = true;
    } else if (atStart) {
      // Cleared even when the character is no letter, so the rest of that word is passed over: "3M
      // Corp" yields just "C".
      atStart = false;
      if (c >= 0x80 || std::isalpha(c)) {
        std::string first(name.substr(i, len));
        // Just single-byte letters are capitalised; a multi-byte character is kept as written.
        if (len == 1) first[0] = static_cast<char>(std::toupper(c));
        firsts.push_back(std::move(first));
      }
    }
    i += len;
  }
  // An empty result makes CircleAvatar fall through to the person icon.
  if (firsts.empty() || count <= 0) return {};
  std::string out = firsts.front();
  // Middle words are dropped, so a count above 2 still gives two initials, and a one-word name
  // gives one.
  if (count > 1 && firsts.size() > 1) out += firsts.back();
  return out;
}

Widget CircleAvatar(CircleAvatarProps p) {
  // The badge is emptied before the recursive call, which ends the recursion after one step. The
  // key moves to the outer box, and that box has the avatar's own diameter, so the badge adds
  // nothing to the layout size.
  if (p.badge) {
    const double d = 2 * p.radius;
    Widget badge = std::move(p.badge);
    Key key = std::move(p.key);
    p.badge = Widget();
    return SizedBox(
        {.key = std::move(key),
         .width = d,
         .height = d,
         .child = Stack({.clipBehavior = Clip::none,
                         .children = {CircleAvatar(std::move(p)),
                                      Positioned({.right = 0, .bottom = 0, .child = badge})}})});
  }
  return Builder(
      {.key = p.key, .builder = [p](BuildContext& c) -> Widget {
         const ColorScheme& cs = Theme::of(c).colorScheme;
         const Color fg = p.foregroundColor.value_or(cs.primary);
         const Color bg = p.backgroundColor.value_or(cs.primary.withOpacity(0.16));
         const double d = 2 * p.radius;
         Widget face = p.child;
         // A child wins over initials. Text and icon scale with the radius: 20 gives a 16 font
         // size and a 24 icon.
         if (!face && !p.initials.empty())
           face = Text(
               p.initials,
               {.style = TextStyle{.color = fg, .fontSize = p.radius * 0.8, .fontWeight = 600}});
         if (!face) face = Icon(Icons::person, {.size = p.radius * 1.2, .color = fg});
         auto circle = [&](std::optional<Color> fill, Widget child) {
           return Container(
               {.alignment = Alignments::center,
                .decoration =
                    BoxDecoration{.color = fill, .borderRadius = BorderRadius::circular(p.radius)},
                .width = d,
                .height = d,
                .child = std::move(child)});
         };
         Widget fallback = DefaultTextStyle({.style = TextStyle{.color = fg}, .child = face});
         if (!p.backgroundImage) return circle(bg, fallback);
         // Inside the tinted circle below, so without a fill of its own.
         auto shown = [fallback = circle(std::nullopt, fallback)](BuildContext&) {
           return fallback;
         };
         // One builder serves both loading and failure, so the face looks the same in either case.
         ImageOptions options{.width = d,
                              .height = d,
                              .fit = BoxFit::cover,
                              .errorBuilder = shown,
                              .placeholder = shown};
         const ImageSource& src = *p.backgroundImage;
         Widget image;
         switch (src.kind) {
           case ImageSource::Kind::asset:
             image = ImageAsset(src.path, options);
             break;
           case ImageSource::Kind::memory:
             image = ImageMemory(src.bytes, options);
             break;
           case ImageSource::Kind::network:
             image = ImageNetwork(src.path, options, src.headers);
             break;
         }
         // On the tinted circle, so a picture with transparent parts still reads as an avatar.
         return circle(bg,
                       ClipRRect({.borderRadius = BorderRadius::circular(p.radius),
                                  .child = SizedBox({.width = d, .height = d, .child = image})}));
       }});
}

}  // namespace ui
