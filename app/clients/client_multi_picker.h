// Ticking any number of the organization's clients at once, for senders that mail several
// customers: read from the backend's client table, filtered as the user types, and given back as
// backend client ids.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/clients.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// The ids ticked when "Use" is pressed, in the order they were added (those given first); none when
// the picker is cancelled or dismissed. An empty list is a choice of nobody.
base::Future<std::optional<std::vector<std::int64_t>>> showClientMultiPicker(
    ui::BuildContext& context, std::vector<std::int64_t> initialIds);

// Every client of the organization that is not archived, ordered by company name with the
// clients without one last, read page by page so the server's row cap cannot drop any.
base::Future<std::vector<ClientsRow>> loadClientsForMultiPicker(std::string organizationId);

// What the picker reads, process-wide; an empty member uses the one above. Tests fill it and clear
// it afterwards.
struct ClientMultiPickerServices {
  std::function<base::Future<std::vector<ClientsRow>>(std::string organizationId)> loadClients;
  static ClientMultiPickerServices& overrides();
};

}  // namespace app
