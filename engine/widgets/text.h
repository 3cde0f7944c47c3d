// Text, icons and images. Text resolves its style against DefaultTextStyle and the theme, so the
// primitive carries the style a renderer draws.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "engine/core/element.h"
#include "engine/core/geometry.h"

namespace ui {

struct TextOptions {
  Key key;
  std::optional<TextStyle> style;
  std::optional<TextAlign> textAlign;
  std::optional<int> maxLines;
  std::optional<TextOverflow> overflow;
  bool softWrap = true;
  // Shrinks the font (not below minFontSize) until the text fits its width on one line.
  bool shrinkToFit = false;
  double minFontSize = 12;
};

struct RawTextProps {
  static constexpr const char* kind = "Text";
  std::string text;
  TextStyle style;  // resolved
  TextAlign textAlign = TextAlign::start;
  std::optional<int> maxLines;
  TextOverflow overflow = TextOverflow::clip;
  bool softWrap = true;
  bool shrinkToFit = false;
  double minFontSize = 12;
  bool selectable = false;
  struct Span {
    std::string text;
    TextStyle style;  // resolved
    std::function<void()> onTap;
  };
  std::vector<Span> spans;  // rich text; `text` is their concatenation
};

Widget Text(std::string text, TextOptions options = {});
// The words a Text or SelectableText widget shows (none for any other widget), for a renderer
// that lists choices as plain words (a browser's select).
std::optional<std::string> plainTextOf(const Widget& w);
Widget SelectableText(std::string text, TextOptions options = {});

struct TextSpan {
  std::string text;
  std::optional<TextStyle> style;
  std::vector<TextSpan> children;
  std::function<void()> onTap;
};
Widget RichText(TextSpan span, TextOptions options = {});

struct DefaultTextStyleProps {
  Key key;
  TextStyle style;
  Widget child;
};
class DefaultTextStyle : public InheritedValue<TextStyle> {
 public:
  using InheritedValue::InheritedValue;
  // The theme's body style merged with every DefaultTextStyle above.
  static TextStyle of(BuildContext& context);
};
Widget DefaultTextStyle(DefaultTextStyleProps props);

// The font size at which text fits maxWidth on one line (never below minSize).
double fitFontSize(const std::string& text, const TextStyle& style, double maxWidth,
                   double minSize);

// A glyph of an icon font. Families and code points are those of the shipped font files
// (assets/fonts), which the renderer registers with fontconfig.
inline constexpr const char* kMaterialIconsFamily = "Material Icons";
inline constexpr const char* kFontAwesomeBrandsFamily = "Font Awesome 7 Brands";
struct IconData {
  std::uint32_t codePoint = 0;
  std::string fontFamily = kMaterialIconsFamily;
  bool operator==(const IconData&) const = default;
};
namespace Icons {
inline const IconData add{0xe145}, arrow_back{0xe5c4}, check{0xe5ca}, close{0xe5cd},
    delete_{0xe872}, edit{0xe3c9}, menu{0xe5d2}, more_vert{0xe5d4}, search{0xe8b6},
    visibility{0xe8f4}, visibility_off{0xe8f5}, expand_more{0xe5cf}, refresh{0xe5d5},
    fingerprint{0xe90d}, dns{0xe875}, terminal{0xeb8e}, error{0xe000}, image{0xe3f4},
    keyboard_arrow_down{0xe313}, chevron_left{0xe5cb}, chevron_right{0xe5cc},
    calendar_today{0xe935}, open_in_new{0xe89e}, content_copy{0xe14d}, people{0xe7fb},
    person_add{0xe7fe}, check_circle{0xe86c}, swap_horiz{0xe8d4}, home{0xe88a},
    people_outline{0xe7fc}, work{0xe8f9}, work_outline{0xe943}, inventory_2{0xe1a1},
    calendar_month{0xebcc}, chat_bubble{0xe0ca}, chat_bubble_outline{0xe0cb}, forum{0xe0bf},
    precision_manufacturing{0xf049}, storefront{0xea12}, account_balance_wallet{0xe850},
    build{0xe869}, handyman{0xf10b}, support_agent{0xf0e2}, settings{0xe8b8}, notifications{0xe7f4},
    notifications_none{0xe7f5}, logout{0xe9ba}, shield{0xe9e0}, person{0xe7fd},
    person_outline{0xe7ff}, radio_button_unchecked{0xe836}, help{0xe887}, help_outline{0xe8fd},
    bug_report{0xe868}, feedback{0xe87f}, phone{0xe0cd}, share{0xe80d}, save{0xe161},
    filter_list{0xe152}, info{0xe88e}, warning{0xe002}, wifi{0xe63e}, wifi_off{0xe648},
    lock{0xe897}, construction{0xea3c}, error_outline{0xe001}, mail{0xe158}, send{0xe163},
    menu_book{0xea19}, arrow_forward{0xe5c8}, download{0xf090}, delete_outline{0xe92e},
    contact_support{0xe94c}, payment{0xe8a1}, cancel{0xe5c9}, receipt{0xe8b0}, cloud_off{0xe2c1},
    list{0xe896}, description{0xe873}, expand_less{0xe5ce}, schedule{0xe8b5}, event{0xe878},
    support{0xef73}, chat{0xe0b7}, question_answer{0xe8af}, lightbulb{0xe0f0}, play_circle{0xe1c4},
    verified{0xef76}, pending_actions{0xf1bb}, print{0xe8ad};
inline const IconData hourglass_empty{0xe88b}, file_upload{0xe2c6};
}
namespace FontAwesome {
inline const IconData google{0xf1a0, kFontAwesomeBrandsFamily},
    apple{0xf179, kFontAwesomeBrandsFamily};
}

struct IconProps {
  static constexpr const char* kind = "Icon";
  IconData icon;
  double size = 24;
  Color color = Colors::black;  // resolved
  std::string semanticLabel;
};
struct IconOptions {
  Key key;
  std::optional<double> size;
  std::optional<Color> color;
  std::string semanticLabel;
};
Widget Icon(IconData icon, IconOptions options = {});

// Images: asset path, bytes, or a URL loaded through a cache. A source that fails to load, or
// whose bytes are not an image, shows errorBuilder's widget.
struct ImageSource {
  enum class Kind { asset, memory, network } kind = Kind::asset;
  std::string path;  // asset path or URL
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  std::vector<std::pair<std::string, std::string>> headers;
};
struct ImageProps {
  static constexpr const char* kind = "Image";
  ImageSource source;
  std::optional<double> width, height;
  BoxFit fit = BoxFit::contain;
  std::shared_ptr<const std::vector<std::uint8_t>> loadedBytes;  // set once loaded
};
struct ImageOptions {
  Key key;
  std::optional<double> width, height;
  BoxFit fit = BoxFit::contain;
  std::function<Widget(BuildContext&)> errorBuilder;
  std::function<Widget(BuildContext&)> placeholder;
};
Widget ImageAsset(std::string path, ImageOptions options = {});
Widget ImageMemory(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                   ImageOptions options = {});
Widget ImageNetwork(std::string url, ImageOptions options = {},
                    std::vector<std::pair<std::string, std::string>> headers = {});

// Where images come from. The default reads assets from the "assets" folder beside the program
// and refuses network loads; the app installs one with its HTTP client and cache.
class ImageLoader {
 public:
  virtual ~ImageLoader() = default;
  // Resolves to the encoded bytes; fails when the image cannot be had.
  virtual base::Future<std::shared_ptr<const std::vector<std::uint8_t>>> load(
      const ImageSource& s) = 0;
  static ImageLoader& current();
  static void install(std::shared_ptr<ImageLoader> loader);
};

// Whether the bytes decode as an image (PNG, JPEG or another format gdk-pixbuf reads).
bool isDecodableImage(const std::vector<std::uint8_t>& bytes);

// Keeps the bytes of network images that loaded (the most recent `capacity` URLs) and shares a
// load in flight; a failed load is not kept, so the next request tries again.
class CachingImageLoader : public ImageLoader {
 public:
  CachingImageLoader(std::shared_ptr<ImageLoader> inner, std::size_t capacity = 200)
      : inner_(std::move(inner)), store_(std::make_shared<Store>(Store{capacity, {}, {}})) {}
  base::Future<std::shared_ptr<const std::vector<std::uint8_t>>> load(
      const ImageSource& s) override;

 private:
  using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
  struct Store {
    std::size_t capacity;
    std::vector<std::pair<std::string, Bytes>> cache;  // most recent last
    std::vector<std::pair<std::string, base::Future<Bytes>>> pending;
    void keep(const std::string& url, Bytes bytes);
  };
  std::shared_ptr<ImageLoader> inner_;
  // Shared with loads in flight, which may finish after the loader is gone.
  std::shared_ptr<Store> store_;
};

}  // namespace ui
