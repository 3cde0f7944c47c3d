#include "app/services/documents/document_navigation.h"

#include "engine/router/router.h"

namespace app {
namespace {

// Letters, digits and -_.!~*'() stay; a blank is "+"; every other byte is %XX.
std::string encode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string::npos;
    if (kept) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

base::Json extraOf(const NavParams& params) {
  base::Json extra = base::Json::object();
  for (const auto& [key, value] : params) extra[key] = value;
  return extra;
}

}  // namespace

std::string documentLocation(const std::string& path, const NavParams& params) {
  std::string location = path;
  char separator = '?';
  for (const auto& [key, value] : urlSafeExtra(params)) {
    location += separator + encode(key) + "=" + encode(value);
    separator = '&';
  }
  return location;
}

base::Future<std::any> DocumentNavigation::pushDocument(ui::BuildContext& context,
                                                        const std::string& path,
                                                        const NavParams& params) {
  return ui::Router::of(context).push(documentLocation(path, params), extraOf(params));
}

base::Future<std::any> DocumentNavigation::replaceDocument(ui::BuildContext& context,
                                                           const NavParams& params) {
  const std::string path = "/estimate-detail";
  return ui::Router::of(context).replace(documentLocation(path, params), extraOf(params));
}

void DocumentNavigation::goDocument(ui::BuildContext& context, const std::string& path,
                                    const NavParams& params) {
  ui::Router::of(context).go(documentLocation(path, params), extraOf(params));
}

}  // namespace app
