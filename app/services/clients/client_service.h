// The client operations that work on the backend directly: archiving with its check for records
// that still hang off the client, the archived list and its restore, and the client's contacts.
// Creation (local first, then the backend) goes through createBackendClient so that a clash of
// the drawn number is met in one place.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/client_contacts.h"
#include "app/backend/supabase/database/tables/clients.h"
#include "app/services/clients/client_ids.h"
#include "base/future.h"
#include "base/json.h"

namespace sqlite {
class Executor;
}

namespace app {

struct ClientArchiveBlockers {
  bool openInvoices = false;
  bool activeQuotes = false;
  bool jobsOnFile = false;

  bool any() const { return openInvoices || activeQuotes || jobsOnFile; }
  // "This client has open invoices, jobs on file. Archive anyway? Historical records will be kept."
  std::string summary() const;

  bool operator==(const ClientArchiveBlockers&) const = default;
};

class ClientService {
 public:
  // Screens take a ClientService*; tests hand them one that overrides these.
  static ClientService& instance();
  virtual ~ClientService() = default;

  static constexpr const char* kNoOrganization =
      "Organization not found. Sign out and back in, then try again.";

  virtual base::Future<ClientArchiveBlockers> checkArchiveBlockers(std::int64_t clientId);

  // No value when archived; the blocker summary when records block and force is no.
  virtual base::Future<std::optional<std::string>> archiveClient(
      std::int64_t clientId, std::optional<std::string> businessId, bool force = false);

  // The organization's archived clients, most recently changed first.
  virtual base::Future<std::vector<ClientsRow>> listArchivedClients();

  virtual base::Future<void> restoreClient(std::int64_t clientId, std::string businessId);

  // The client's contacts that are not archived, by name.
  virtual base::Future<std::vector<ClientContactsRow>> getContactsForClient(std::int64_t clientId);

  // The inserted row as the backend gives it back. Fails with kNoOrganization.
  virtual base::Future<ClientContactsRow> saveContact(std::int64_t clientId, std::string name,
                                              std::optional<std::string> email,
                                              std::optional<std::string> phone,
                                              std::optional<std::string> notes = std::nullopt,
                                              std::optional<std::string> role = std::nullopt);

  virtual base::Future<void> archiveContact(std::int64_t contactId);

 protected:
  ClientService() = default;
};

// Inserts a client row on the backend with `values["id"]` as its number. When that number is
// another client's ("clients_pkey"), draws again from `ids`, moves the local row and the local
// rows that carry the old number (when `db` is given) and retries; the row as inserted comes back.
// Any other failure reaches the caller unchanged.
base::Future<base::Json> createBackendClient(base::Json values, sqlite::Executor* db,
                                             ClientIdGenerator& ids);

// Gives the local client numbered `from` the number `to`, and every local row that refers to
// the client by that number (jobs, contacts, invoices) follows it.
base::Future<void> renumberLocalClient(sqlite::Executor& db, std::int64_t from, std::int64_t to);

// Whether a backend failure is the clients table's primary key refusing a number in use.
bool isClientNumberClash(const std::exception_ptr& error);

}  // namespace app
