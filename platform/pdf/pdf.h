// PDF composition: the caller builds a small tree of blocks (text, columns, rows, boxes, tables,
// pictures, codes), and render() lays it out on pages and paints it with Cairo and Pango into PDF
// bytes. No file is read or written; fonts come from a FontSet.
//
// Layout model:
// - A Document has a page format, margins, an optional running header (painted at the top of every
//   page) and a body: one flowing column of blocks.
// - The body breaks onto a new page between blocks, between the rows of a Table or a Grid, between
//   the children of a Column and between the lines of a Text. Every other block (Row, Box, WrapRow,
//   Image, codes, a table row) is kept whole while it fits a page. One taller than a page goes on
//   over the following pages, cut where no line of text in it is cut (a picture with nothing to
//   cut at is sliced at the page's end).
// - A Spacer that would open a page is dropped, so gaps never push content down a fresh page.
// - Widths are points; every block takes the width its parent gives it unless it has its own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace pdf {

using Bytes = std::vector<std::uint8_t>;

struct Color {
  double r = 0, g = 0, b = 0;
  // 0xRRGGBB.
  static constexpr Color hex(std::uint32_t rgb) {
    return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0};
  }
};

enum class Align { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

struct Insets {
  double top = 0, right = 0, bottom = 0, left = 0;
  static constexpr Insets all(double v) { return {v, v, v, v}; }
  static constexpr Insets symmetric(double vertical, double horizontal) {
    return {vertical, horizontal, vertical, horizontal};
  }
};

struct PageFormat {
  double width = 612, height = 792;
  static constexpr PageFormat letter() { return {612, 792}; }
  static constexpr PageFormat letterLandscape() { return {792, 612}; }
  // 6 × 4 inches, landscape.
  static constexpr PageFormat card() { return {432, 288}; }
};

struct TextStyle {
  double size = 10;
  bool bold = false;
  Color color{};
  bool underline = false;
  bool strike = false;
  Align align = Align::Left;
  // More than 0: at most this many lines, the last one ending in an ellipsis when cut.
  int maxLines = 0;
};

struct Block;

// Plain text, wrapped at the width it gets. The text is never read as markup.
struct Text {
  std::string text;
  TextStyle style{};
  // Set: the text is a link to this address (see isWebLink for which to pass).
  std::optional<std::string> link;
};

// Children top to bottom with `gap` points between them. With a `height` the column is at least
// that tall and its expanding spacers share what is left over.
struct Column {
  std::vector<Block> children;
  double gap = 0;
  double height = 0;
  Align align = Align::Left;  // where children narrower than the column sit
};

// Empty space; `expand` spacers in a Column with a height grow to fill it.
struct Spacer {
  double height = 0;
  bool expand = false;
};

// Children side by side, `gap` points apart. Child i takes a share of the free width by ratios[i]
// (1 when missing); a ratio of 0 gives the child its natural width (as wide as it prints
// unwrapped).
struct Row {
  std::vector<Block> children;
  std::vector<double> ratios;
  double gap = 0;
  VAlign align = VAlign::Top;
};

// A rectangle around a column of children: padding inside, optional fill, border and rounding.
// `width`/`height` above 0 fix its outer size (content is clipped to it).
struct Box {
  std::vector<Block> children;
  Insets padding{};
  std::optional<Color> fill;
  std::optional<Color> border;
  double borderWidth = 1;
  double radius = 0;
  double width = 0;
  double height = 0;
  double gap = 0;  // between children
  Align align = Align::Left;
  bool fitContent = false;  // as wide as its content needs instead of the width it is given
};

// A horizontal line across the width (or `width` points of it).
struct Rule {
  double thickness = 1;
  Color color = Color::hex(0x9e9e9e);
  double width = 0;
};

// Entries side by side in their natural widths, `gap` apart, wrapping onto further runs `runGap`
// points below.
struct WrapRow {
  std::vector<Block> children;
  double gap = 0;
  double runGap = 0;
};

struct TableColumn {
  // Share of the width left after the automatic columns; 0 makes the column automatic (as wide as
  // its widest cell wants, shrunk with the others when they do not fit).
  double ratio = 1;
};

struct TableRow {
  std::vector<Block> cells;  // one per column; missing cells are empty
  std::optional<Color> fill;
};

// The table breaks between rows; a row is split only when it is taller than a page. The header
// rows open the table, and with `repeatHeader` also each page the table goes on to.
struct Table {
  std::vector<TableColumn> columns;
  std::vector<TableRow> header;
  std::vector<TableRow> rows;
  std::optional<Color> headerFill;
  std::optional<Color> border;  // rule around and between all cells
  double borderWidth = 1;
  Insets cellPadding = Insets::all(6);
  VAlign cellAlign = VAlign::Top;
  bool repeatHeader = false;
};

// PNG, JPEG or WebP bytes fitted into width × height with the aspect kept, centred. Bytes that do
// not decode print nothing (the box keeps its space).
struct Image {
  Bytes bytes;
  double width = 0;
  double height = 0;
};

// A QR code (error correction level L, the smallest version that holds the text) drawn as a
// size × size one-bit image mask, a pixel per module printed without smoothing. Leave a
// light margin around it for scanners.
struct QrCode {
  std::string text;
  double size = 90;
};

// A Code 128 symbol (code sets A, B and C as the text needs) with its quiet zones, bars
// `barHeight` high, and its text under the bars. A `height` above 0 is the whole symbol's, text
// included: the bars take what the text leaves.
struct Code128 {
  std::string text;
  double width = 200;
  double barHeight = 40;
  double height = 0;
  bool showText = true;
  double textSize = 9;
};

// Fixed boxes `cellWidth` × `cellHeight` placed `columns` to a run (labels); breaks between runs.
struct Grid {
  std::vector<Block> cells;
  int columns = 1;
  double cellWidth = 0;
  double cellHeight = 0;
  double gapX = 0;
  double gapY = 0;
};

// Any one of the kinds above; made implicitly from each of them (Text{"Total"}, Spacer{12}, ...).
struct Block {
  using Value = std::variant<Text, Column, Spacer, Row, Box, Rule, WrapRow, Table, Image, QrCode,
                             Code128, Grid>;
  Value value;

  Block() : value(Spacer{}) {}
  template <typename T>
  requires(!std::is_same_v<std::remove_cvref_t<T>, Block> && std::is_constructible_v<Value, T&&>)
      Block(T&& v)
      : value(std::forward<T>(v)) {}  // NOLINT(google-explicit-constructor)
};

// The faces a document is set in; DejaVu Sans prints the glyphs either lacks.
enum class Faces {
  ui,          // Nunito, the app's own face
  nimbusSans,  // Nimbus Sans, metric-compatible with Helvetica
};

// Faces for the documents: Nunito regular and bold when their files are found, Nimbus Sans regular
// and bold, DejaVu Sans for the glyphs the others lack (or for everything without them). The faces
// live in a private font configuration, so nothing the process or the desktop installs changes a
// document. A character no face has prints as a box.
class FontSet {
 public:
  // Nunito_400Regular.ttf and Nunito_700Bold.ttf from the first of `nunitoFolders` that has both
  // (the app passes ui::fontFolders()); DejaVu Sans from `dejavuFolder`. Loading reads the files,
  // so callers keep the set for the process.
  static std::shared_ptr<FontSet> load(
      const std::vector<std::string>& nunitoFolders,
      const std::string& dejavuFolder = "/usr/share/fonts/truetype/dejavu",
      const std::string& nimbusFolder = "/usr/share/fonts/opentype/urw-base35");

  ~FontSet();
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;

  bool hasNunito() const { return hasNunito_; }
  bool hasNimbusSans() const { return hasNimbusSans_; }
  // Why Nunito is not used (empty when it is), for the caller's console line.
  const std::string& problem() const { return problem_; }
  // The family list text is set in: "Nunito, DejaVu Sans" or "DejaVu Sans" for the app's faces,
  // "Nimbus Sans, DejaVu Sans" or "DejaVu Sans" for Nimbus Sans.
  std::string families(Faces faces = Faces::ui) const;

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  FontSet();
  std::unique_ptr<Impl> impl_;
  bool hasNunito_ = false;
  bool hasNimbusSans_ = false;
  std::string problem_;
};

struct Document {
  PageFormat page = PageFormat::letter();
  Insets margins = Insets::all(40);
  std::vector<Block> header;  // repeated at the top of every page; empty for none
  double headerGap = 12;      // between the header and the body
  std::vector<Block> body;
  double gap = 0;  // between the body's blocks
  Faces faces = Faces::ui;
  // "YYYY-MM-DDThh:mm:ss" (optionally with a zone): written as the creation date, so the same
  // document gives the same bytes. Without it the time of rendering is written.
  std::optional<std::string> creationDate;
  std::string title;
};

// Lays out and paints the document. Thread-compatible: renders sharing one FontSet take turns.
Bytes render(const Document& document, const FontSet& fonts);

struct Size {
  double width = 0, height = 0;
};
// The size `block` takes when given `width` points (its natural width when less).
Size measure(const Block& block, double width, const FontSet& fonts, Faces faces = Faces::ui);

// The pixel size of PNG, JPEG or WebP bytes that decode with no side over `maxSide`; none for
// anything else. A picture too large is refused from its header, before its pixels are decoded.
std::optional<Size> imagePixelSize(const Bytes& bytes, int maxSide);

// True only for http and https addresses (any letter case): the ones worth making clickable.
bool isWebLink(std::string_view uri);

// The link attributes Cairo's tag takes for the address: quotes escaped for the attribute syntax;
// backslashes, parentheses, spaces, controls and non-ASCII bytes percent-encoded.
std::string cairoLinkAttributes(std::string_view uri);

}  // namespace pdf
