// The tree's primitives as HTML and CSS: the browser lays them out. Every node carries its
// element's id (data-n), so a changed subtree can replace its old copy in the page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/geometry.h"

namespace ui {
class RenderElement;
}

namespace ui::html {

// Text between tags: & < > escaped (quotes too, so the result is safe in attributes as well).
void appendEscaped(std::string& out, std::string_view text);
std::string escaped(std::string_view text);
// A CSS colour: #rrggbb, or rgba() when not opaque.
std::string cssColor(Color c);
// A number for CSS (no exponent, at most 3 decimals).
std::string cssNumber(double v);
// Only http, https, data:image and same-site paths; anything else (javascript:...) is dropped.
bool safeUrl(std::string_view url);

struct WriteOptions {
  double viewportWidth = 390;
  double viewportHeight = 844;
  // When set, receives each written node's own signature: a hash of its markup with each child
  // node's markup left out (its id kept), so that a rebuilt node that would write the same
  // markup need not be sent again.
  std::unordered_map<std::uint64_t, std::size_t>* signatures = nullptr;
};

// The signature writeNode would record for e (see WriteOptions::signatures).
std::size_t signatureOf(const RenderElement& e, const WriteOptions& options);

// Appends e and its primitives below as HTML.
void writeNode(const RenderElement& e, std::string& out, const WriteOptions& options);

// The page's fixed style sheet (the rules every node's classes use).
std::string_view baseStyleSheet();

}  // namespace ui::html
