// Clients for customers who reached the company through a public page (a booking, a quote lead):
// found in the organization by e-mail, else by phone, else made on the device and on the backend
// under one drawn number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/future.h"

namespace app {

struct LeadName {
  std::string first;
  std::optional<std::string> last;
  bool operator==(const LeadName&) const = default;
};

// Split at runs of white space: the first piece, and the rest joined by single spaces.
LeadName splitLeadName(const std::string& name);

// prefix + the number in base 36 + "-" + suffix: "BK-2lkq1fcg-417".
std::string leadClientNumber(const std::string& prefix, std::int64_t id, int suffix);

struct LeadContact {
  std::optional<std::string> name;
  std::optional<std::string> companyName;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> address;
  std::optional<std::string> notes;
};

// The organization's client whose e-mail is the contact's (any case), else whose phone is
// exactly the contact's; none when neither is given or matches. Backend errors reach the caller.
base::Future<std::optional<std::int64_t>> findLeadClient(std::string organizationId,
                                                         LeadContact contact);

// Writes the local row (unsynced) and then the backend row under one number and a client number
// with `prefix`; gives the number. A contact without a name is called `unnamed`; one with a
// company name is a company client, else an individual. A backend failure reaches the caller and
// the local row stays for the client push.
base::Future<std::int64_t> createLeadClient(std::string organizationId, std::string prefix,
                                            LeadContact contact, std::string unnamed);

}  // namespace app
