/*
 * Turns a slug into the public store and embed addresses, and wraps the latter in an iframe
 * snippet. Both addresses pass through linkSlug, which trims and lowers but leaves other
 * characters alone; replacing those is left to showSlugify, which no link calls.
 */
#include "app/show/show_public_links.h"

#include "app/config/app_config.h"
#include "app/utils/unicode_text.h"
#include "engine/render_html/html_writer.h"

namespace app {

namespace {

std::string linkSlug(std::string_view slug) {
  return toLowerText(trimText(slug));
}

}  // namespace

std::string showSlugify(std::string_view text) {
  std::string lower = toLowerText(trimText(text));
  std::string out;
  bool dash = false;
  for (char c : lower) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      // A dash is held back until a kept character follows, so runs at either end leave none:
      // "--A__b--" gives "a-b".
      if (dash && !out.empty()) out += '-';
      dash = false;
      out += c;
    } else {
      dash = true;
    }
  }
  return out;
}

std::string ShowPublicLinks::storeUrl(std::string_view slug) {
  return AppConfig::shareableAppOrigin() + "/s/" + linkSlug(slug);
}

std::string ShowPublicLinks::embedUrl(std::string_view slug) {
  return AppConfig::shareableAppOrigin() + "/embed/show/" + linkSlug(slug);
}

std::string ShowPublicLinks::embedSnippet(std::string_view slug, std::string_view title) {
  return "<iframe\n  src=\"" + ui::html::escaped(embedUrl(slug)) +
         "\"\n  style=\"width:100%;height:900px;border:0\"\n  title=\"" + ui::html::escaped(title) +
         "\"\n  loading=\"lazy\"></iframe>";
}

}  // namespace app
