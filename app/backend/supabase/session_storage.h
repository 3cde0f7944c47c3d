// Where the backend client keeps its session and sign-in verifier between runs: the secure
// storage of the endpoint settings (the desktop keyring), one entry per endpoint, never a plain
// file.
#pragma once

#include <string>

#include "platform/supabase/supabase_client.h"

namespace app {

// The entry of the session of the backend at that address.
std::string sessionStorageKey(const std::string& url);

// SupaLoom::clientOptions() for a client of that endpoint, its session kept under
// sessionStorageKey(url) (in memory only while the endpoint settings have no secure storage).
supabase::SupabaseClientOptions clientOptionsFor(const std::string& url);

}  // namespace app
