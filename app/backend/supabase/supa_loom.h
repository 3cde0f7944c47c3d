// The one backend client of the process: created from the endpoint in force, replaced when the
// endpoint changes. Callers take `SupaLoom::client()` at each request, never keep it.
#pragma once

#include <memory>
#include <string>

#include "base/change_notifier.h"
#include "base/future.h"
#include "platform/supabase/supabase_client.h"

namespace app {

class SupaLoom {
 public:
  // Loads the endpoint settings, disposes the current client if any, and creates one for the
  // endpoint in force (the hosted default for a field that is not set).
  static base::Future<void> initialize();
  // Disposes the current client if any and creates one for exactly this endpoint.
  static void reinitialize(const std::string& anonKey, const std::string& url);
  // Disposes the current client if any and puts this one (made with clientOptions()) in its
  // place, for a caller that has already signed it in before committing to it.
  static void adopt(std::shared_ptr<supabase::SupabaseClient> client);
  static void dispose();

  static bool isInitialized();
  // Notifies after each new client is in place (initialize, reinitialize, adopt), so that those
  // who listen to the client's auth events can follow it.
  static base::ChangeNotifier& clientReplaced();
  // The client in force; throws std::logic_error before initialisation.
  static std::shared_ptr<supabase::SupabaseClient> client();

  // What every client is made with: PKCE sign-in with automatic refresh and link detection, and
  // the client-info header.
  static supabase::SupabaseClientOptions clientOptions();
};

}  // namespace app
