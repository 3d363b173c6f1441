#pragma once
// Cuts this process's server-side TCP connections by shutdown(2), so a client sees a broken transfer
// rather than an answer. httplib gives handlers no socket; the kernel's fd table is searched instead.

#include <optional>

namespace lro::test {

// Shuts down the accepted connections whose local port is local_port (only the one from peer_port when
// given). Listening sockets are left alone. Returns how many were cut.
int cut_connections(int local_port, std::optional<int> peer_port = std::nullopt);

}  // namespace lro::test
