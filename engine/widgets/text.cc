/*
 * Builds text, icon and image widgets and holds the loaders that supply image bytes. Text and
 * icons resolve their style at build time from the nearest DefaultTextStyle and the theme, then
 * hand a renderer primitives with final values. Images ask the installed loader for bytes and turn
 * the resulting future into an error widget, a placeholder or an image primitive. The loader sits
 * in one process-wide slot, so an app has to install its own before network images can load.
 */
#include "engine/widgets/text.h"

#include "engine/widgets/local_image_loader.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <fstream>

#include "base/future.h"
#include "engine/core/builders.h"
#include "engine/core/media_query.h"
#include "engine/core/text_measure.h"
#include "engine/core/theme.h"
#include "engine/widgets/image_decoding.h"

namespace ui {

namespace {

class TextWidget : public StatelessWidget {
 public:
  // The base copies the key out of o before options moves from it, because bases are initialized
  // first.
  TextWidget(std::string t, TextOptions o, bool selectable)
      : StatelessWidget(o.key), text(std::move(t)), options(std::move(o)), selectable(selectable) {}
  std::string text;
  TextOptions options;
  bool selectable;
  std::optional<TextSpan> span;

  Widget build(BuildContext& c) const override {
    TextStyle base = DefaultTextStyle::of(c);
    RawTextProps p;
    // The widget's own style is merged over the inherited one, so fields it leaves unset keep the
    // inherited value. The text scale is applied after that: size 14 at a factor of 1.5 becomes
    // 21.
    p.style = options.style ? base.merge(*options.style) : base;
    if (auto* mq = MediaQuery::maybeOf(c); mq && p.style.fontSize)
      p.style.fontSize = *p.style.fontSize * mq->textScaleFactor;
    p.textAlign = options.textAlign.value_or(TextAlign::start);
    p.maxLines = options.maxLines;
    p.overflow = options.overflow.value_or(TextOverflow::clip);
    p.softWrap = options.softWrap;
    p.shrinkToFit = options.shrinkToFit;
    p.minFontSize = options.minFontSize;
    p.selectable = selectable;
    if (span) {
      // Flattens the span tree depth first, a span's own text before its children, with styles
      // merged on the way down. "Hi " with a child "Bob" gives two spans and the text "Hi Bob". A
      // span without text adds no entry but still passes its style to its children. It is a
      // std::function so that the lambda can call itself by name.
      std::function<void(const TextSpan&, const TextStyle&)> flatten =
          [&](const TextSpan& s, const TextStyle& parent) {
            TextStyle st = s.style ? parent.merge(*s.style) : parent;
            if (!s.text.empty()) {
              p.spans.push_back({s.text, st, s.onTap});
              p.text += s.text;
            }
            for (const auto& child : s.children) flatten(child, st);
          };
      flatten(*span, p.style);
    } else {
      p.text = text;
    }
    return makePrimitive(std::move(p));
  }
};

}  // namespace

Widget Text(std::string text, TextOptions options) {
  return make<TextWidget>(std::move(text), std::move(options), false);
}

// A null widget fails the cast and gives nullopt like any other type. RichText builds the same
// class, so its spans are joined here in the order build uses.
std::optional<std::string> plainTextOf(const Widget& w) {
  auto* t = dynamic_cast<const TextWidget*>(w.get());
  if (!t) return std::nullopt;
  if (!t->span) return t->text;
  std::string all;
  std::function<void(const TextSpan&)> flatten = [&](const TextSpan& s) {
    all += s.text;
    for (const auto& child : s.children) flatten(child);
  };
  flatten(*t->span);
  return all;
}

Widget SelectableText(std::string text, TextOptions options) {
  return make<TextWidget>(std::move(text), std::move(options), true);
}

Widget RichText(TextSpan span, TextOptions options) {
  // Created as a non-const object so that the span can be set before it is handed out as a Widget.
  // Once span is set, the empty text is not read.
  auto w = std::make_shared<TextWidget>("", std::move(options), false);
  w->span = std::move(span);
  return w;
}

TextStyle DefaultTextStyle::of(BuildContext& context) {
  TextStyle style = Theme::of(context).textTheme.bodyMedium;
  std::vector<const TextStyle*> chain;
  // An enclosing DefaultTextStyle replaces the theme's style instead of being merged here, since
  // its value was merged when it was built.
  if (auto* d = context.dependOnInherited<class DefaultTextStyle>()) {
    // Only the nearest one is a dependency; it holds the merged style already.
    return d->value();
  }
  return style;
}

Widget DefaultTextStyle(DefaultTextStyleProps props) {
  auto style = std::make_shared<TextStyle>(std::move(props.style));
  Widget child = std::move(props.child);
  // The merge needs a context below the enclosing styles, which exists only at build time. With a
  // red colour outside and size 20 here, the child inherits both.
  return Builder(
      {.key = std::move(props.key), .builder = [style, child](BuildContext& c) -> Widget {
         TextStyle merged = DefaultTextStyle::of(c).merge(*style);
         // The class keyword is required: the function of the same name hides the class in this
         // scope.
         return std::make_shared<const class DefaultTextStyle>(merged, child);
       }});
}

// Tries sizes downward in steps of 0.5, from the style's size or 14. From 14 with a minimum of 12
// it measures 14, 13.5, 13 and 12.5, then returns 12 unmeasured, so text may still be too wide at
// the minimum. A starting size at or below minSize returns minSize at once.
double fitFontSize(const std::string& text, const TextStyle& style, double maxWidth,
                   double minSize) {
  TextStyle s = style;
  double size = style.fontSize.value_or(14);
  while (size > minSize) {
    s.fontSize = size;
    if (measureTextWidth(text, s) <= maxWidth) return size;
    size -= 0.5;
  }
  return minSize;
}

Widget Icon(IconData icon, IconOptions o) {
  auto key = o.key;
  return Builder({.key = std::move(key), .builder = [icon, o](BuildContext& c) -> Widget {
                    TextStyle t = DefaultTextStyle::of(c);
                    // The colour comes from the options, then the surrounding text style, then the
                    // theme, so an icon beside text matches it by default.
                    IconProps p{.icon = icon,
                                .size = o.size.value_or(24),
                                .color = o.color.value_or(
                                    t.color.value_or(Theme::of(c).colorScheme.onSurface)),
                                .semanticLabel = o.semanticLabel};
                    return makePrimitive(std::move(p));
                  }});
}

// ---- Images -------------------------------------------------------------------------------------

namespace {

// Finishes its work inside load, so the futures it returns are already ready or failed. Asset
// files are read whole on the calling thread.
class DefaultImageLoader : public ImageLoader {
 public:
  base::Future<std::shared_ptr<const std::vector<std::uint8_t>>> load(
      const ImageSource& s) override {
    using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
    if (s.kind == ImageSource::Kind::memory) {
      if (s.bytes && !s.bytes->empty()) return base::Future<Bytes>::ready(s.bytes);
      return base::Future<Bytes>::failed(
          std::make_exception_ptr(std::runtime_error("empty image bytes")));
    }
    if (s.kind == ImageSource::Kind::asset) {
      std::ifstream in(s.path, std::ios::binary);
      if (in) {
        auto v = std::make_shared<std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                             std::istreambuf_iterator<char>());
        return base::Future<Bytes>::ready(v);
      }
      return base::Future<Bytes>::failed(
          std::make_exception_ptr(std::runtime_error("asset not found: " + s.path)));
    }
    return base::Future<Bytes>::failed(
        std::make_exception_ptr(std::runtime_error("no network image loader installed")));
  }
};

// Returns a reference to the pointer itself so that install can replace the loader. The default is
// made on first use.
std::shared_ptr<ImageLoader>& loaderSlot() {
  static std::shared_ptr<ImageLoader> l = std::make_shared<DefaultImageLoader>();
  return l;
}

class ImageWidget : public StatelessWidget {
 public:
  ImageWidget(ImageSource s, ImageOptions o)
      : StatelessWidget(o.key), source(std::move(s)), options(std::move(o)) {}
  ImageSource source;
  ImageOptions options;
  Widget build(BuildContext&) const override {
    using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
    auto src = source;
    auto opts = options;
    // The loader is asked on each build of this widget, so a loader that keeps its results spares
    // repeated work.
    return FutureBuilder<Bytes>(
        {.future = ImageLoader::current().load(source),
         .builder = [src, opts](BuildContext& c, const AsyncSnapshot<Bytes>& snap) -> Widget {
           // Bytes that arrive but do not decode are handled like a failed load.
           const bool undecodable = snap.hasData() && snap.data.value_or(nullptr) &&
                                    !imageDecodes(snap.data.value_or(nullptr));
           if (snap.hasError() || undecodable) {
             if (opts.errorBuilder) return opts.errorBuilder(c);
             return Icon(Icons::error, {.size = opts.width});
           }
           // Without a placeholder this falls through to an image primitive with null loadedBytes,
           // which still carries the width and height.
           if (!snap.hasData()) {
             if (opts.placeholder) return opts.placeholder(c);
           }
           return makePrimitive(ImageProps{.source = src,
                                           .width = opts.width,
                                           .height = opts.height,
                                           .fit = opts.fit,
                                           .loadedBytes = snap.data.value_or(nullptr)});
         }});
  }
};

}  // namespace

// New entries go to the back and the oldest leave from the front: with a capacity of 2, keeping a,
// b and c drops a. A capacity of 0 keeps nothing.
void CachingImageLoader::Store::keep(const std::string& url, Bytes bytes) {
  cache.push_back({url, std::move(bytes)});
  while (cache.size() > capacity) cache.erase(cache.begin());
}

base::Future<std::shared_ptr<const std::vector<std::uint8_t>>> CachingImageLoader::load(
    const ImageSource& s) {
  if (s.kind != ImageSource::Kind::network) return inner_->load(s);
  auto& cache = store_->cache;
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (it->first != s.path) continue;
    // Copied before the erase, which invalidates the iterator. Putting the entry at the back marks
    // it as most recently used, so it is evicted last.
    auto hit = *it;
    cache.erase(it);
    cache.push_back(hit);
    return base::Future<Bytes>::ready(hit.second);
  }
  // A second request for a URL still loading gets the same future instead of starting another
  // load.
  for (auto& [url, f] : store_->pending)
    if (url == s.path) return f;
  auto f = inner_->load(s);
  // A load that finishes at once skips the pending list; a failure is returned without being kept.
  if (f.isReady()) {
    if (!f.hasError()) store_->keep(s.path, f.get());
    return f;
  }
  // Listed before the callback is registered, so the callback finds the entry to remove whenever
  // it runs.
  store_->pending.push_back({s.path, f});
  std::weak_ptr<Store> weak = store_;
  // The weak pointer lets a load finish after the loader is destroyed without keeping its store
  // alive. The pending entry goes on failure too, so the next request starts a new load.
  f.onComplete([weak, url = s.path, f] {
    auto store = weak.lock();
    if (!store) return;
    std::erase_if(store->pending, [&](auto& p) { return p.first == url; });
    if (!f.hasError()) store->keep(url, f.get());
  });
  return f;
}

bool isDecodableImage(const std::vector<std::uint8_t>& bytes) {
  // The decoded pixbuf is released straight away; afterwards its pointer is compared with null but
  // not dereferenced.
  GdkPixbuf* pixbuf = decodePixbuf(bytes.data(), bytes.size());
  if (pixbuf) g_object_unref(pixbuf);
  return pixbuf != nullptr;
}

// The reference is valid while the loader stays installed, so it should not be held across a call
// to install.
ImageLoader& ImageLoader::current() {
  return *loaderSlot();
}
std::shared_ptr<ImageLoader> localImageLoader() {
  return std::make_shared<DefaultImageLoader>();
}
void ImageLoader::install(std::shared_ptr<ImageLoader> loader) {
  // Passing null restores the default loader, so the slot does not become empty.
  loaderSlot() = loader ? std::move(loader) : std::make_shared<DefaultImageLoader>();
}

Widget ImageAsset(std::string path, ImageOptions o) {
  return make<ImageWidget>(ImageSource{.kind = ImageSource::Kind::asset, .path = std::move(path)},
                           std::move(o));
}
Widget ImageMemory(std::shared_ptr<const std::vector<std::uint8_t>> bytes, ImageOptions o) {
  return make<ImageWidget>(
      ImageSource{.kind = ImageSource::Kind::memory, .bytes = std::move(bytes)}, std::move(o));
}
Widget ImageNetwork(std::string url, ImageOptions o,
                    std::vector<std::pair<std::string, std::string>> headers) {
  // The URL travels in path, the field CachingImageLoader uses as its key.
  return make<ImageWidget>(ImageSource{.kind = ImageSource::Kind::network,
                                       .path = std::move(url),
                                       .headers = std::move(headers)},
                           std::move(o));
}

}  // namespace ui
