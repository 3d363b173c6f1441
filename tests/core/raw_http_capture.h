#pragma once
// A one-request HTTP server on 127.0.0.1 that keeps the raw request head, for checks of exactly what
// went on the wire (the fake service sees paths already decoded).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

// A socket listening on an ephemeral port of 127.0.0.1 for one connection; port receives the port.
inline int listen_on_loopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd, 1);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

class RawHttpCapture {
  public:
    explicit RawHttpCapture(std::string json_answer) : answer_(std::move(json_answer)) {
        listen_fd_ = listen_on_loopback(port_);
        thread_ = std::thread([this] { serve_one(); });
    }
    ~RawHttpCapture() {
        ::shutdown(listen_fd_, SHUT_RDWR);
        ::close(listen_fd_);
        thread_.join();
    }

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Available once the client has its answer.
    std::string request_line() const { return head_.substr(0, head_.find("\r\n")); }
    const std::string& head() const { return head_; }

  private:
    void serve_one() {
        int fd = ::accept(listen_fd_, nullptr, nullptr);
        if (fd < 0) return;
        char buf[4096];
        while (head_.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            head_.append(buf, static_cast<std::size_t>(n));
        }
        // Read the body too: closing with unread bytes would reset the connection before the answer.
        const auto end = head_.find("\r\n\r\n");
        std::size_t want = 0;
        if (auto cl = head_.find("Content-Length: "); cl != std::string::npos && cl < end)
            want = std::stoul(head_.substr(cl + 16));
        while (end != std::string::npos && head_.size() < end + 4 + want) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            head_.append(buf, static_cast<std::size_t>(n));
        }
        std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
            std::to_string(answer_.size()) + "\r\n\r\n" + answer_;
        (void)::write(fd, reply.data(), reply.size());
        ::close(fd);
    }

    std::string answer_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::string head_;
    std::thread thread_;
};
