/*
 * Hands links to the platform's launcher without waiting for the outcome, and builds request
 * headers for photo addresses that start with the roadside prefix.
 */
#include "app/roadside/roadside_links.h"

#include "app/backend/supabase/supa_loom.h"
#include "app/services/roadside/roadside_service.h"
#include "base/future.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {

void openRoadsideLink(std::string url) {
  base::unawaited(plugins::launchUrl(std::move(url)));
}

std::vector<std::pair<std::string, std::string>> roadsidePhotoHeaders(const std::string& url) {
  if (!SupaLoom::isInitialized() || !url.starts_with(roadsidePhotoAddressPrefix())) return {};
  auto client = SupaLoom::client();
  std::vector<std::pair<std::string, std::string>> headers = {{"apikey", client->anonKey()}};
  // Without a signed-in session only the apikey header is sent; the bearer token is read afresh on
  // each call.
  if (const auto& session = client->auth().currentSession())
    headers.emplace_back("Authorization", "Bearer " + session->accessToken);
  return headers;
}

}  // namespace app
