#pragma once

#include <string>
#include <vector>

namespace backend::auth {

// Whether a browser may be sent to `address` (with the codes or tokens it will carry): it must
// be an absolute URI without user info whose scheme, host and port are those of one of
// `allowed`. An entry without a host ("baltrune://") takes any host of its scheme, one without a
// port any port, and one with a path only addresses under that path.
bool redirectAllowed(const std::string& address, const std::vector<std::string>& allowed);

// The entries of a comma-separated setting, trimmed, without empty ones.
std::vector<std::string> splitList(const std::string& text);

// Whether a server listening on `host` is reached from this machine only.
bool isLoopbackHost(const std::string& host);

}  // namespace backend::auth
