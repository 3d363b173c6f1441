/*
 * Walks the process's open descriptors, picks connected sockets by local port and, if asked, peer
 * port, and shuts them down. The descriptors stay open for their owner to close.
 */
#include "socket_cut.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>

namespace lro::test {

namespace {

// Ports are stored in network byte order. Other families, such as Unix sockets, give -1, which
// matches no real port.
int port_of(const sockaddr_storage& addr) {
    if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
    if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
    return -1;
}

}  // namespace

int cut_connections(int local_port, std::optional<int> peer_port) {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return 0;
    int cut = 0;
    while (const dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which are not numbers, and the descriptor this listing itself uses.
        if (end == entry->d_name || *end != '\0' || fd == dirfd(dir)) continue;
        sockaddr_storage local{};
        socklen_t size = sizeof local;
        if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &size) != 0) continue;
        // For a client on port 50000 connected to 8080, only the accepted side has 8080 as its
        // local port, so a client socket in the same process is passed over.
        if (port_of(local) != local_port) continue;
        sockaddr_storage peer{};
        // The previous call overwrote size with the length it wrote.
        size = sizeof peer;
        // A listening socket has no peer and fails here.
        if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &size) != 0) continue;
        if (peer_port && port_of(peer) != *peer_port) continue;
        // No lingering: when the server closes the socket the client gets a reset, not a tidy end.
        linger no_linger{1, 0};
        setsockopt(static_cast<int>(fd), SOL_SOCKET, SO_LINGER, &no_linger, sizeof no_linger);
        if (shutdown(static_cast<int>(fd), SHUT_RDWR) == 0) ++cut;
    }
    closedir(dir);
    return cut;
}

}  // namespace lro::test
