// Public store addresses and the iframe snippet staff paste on a company's website.
#pragma once

#include <string>
#include <string_view>

namespace app {

// Trimmed, lower case, each run of characters other than a-z and 0-9 one "-", no dash at
// either end.
std::string showSlugify(std::string_view text);

struct ShowPublicLinks {
  static std::string storeUrl(std::string_view slug);
  static std::string embedUrl(std::string_view slug);
  // Both attribute values are escaped: the snippet lands in someone else's page.
  static std::string embedSnippet(std::string_view slug, std::string_view title = "Shop online");
};

}  // namespace app
