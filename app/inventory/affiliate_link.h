// Opening a found product or coupon link in the browser: recorded first, and only web links.
#pragma once

#include <optional>
#include <string>

#include "base/future.h"

namespace app {

// The link's host when the trimmed text is an http or https address with a host; links from
// outside services and catalog data ("file:", "javascript:", other schemes) give none.
std::optional<std::string> webLinkHost(const std::string& link);

// Records "affiliate_link_opened" with the link's "url_host" and opens it; nothing for a link
// webLinkHost refuses. A launcher failure goes to the debug console under `who`.
base::Future<void> openAffiliateLink(std::string link, std::string who);

}  // namespace app
