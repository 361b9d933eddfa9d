#pragma once
// A plain blocking TCP client for the web front's tests: every read waits at most its deadline
// (poll), so a test never hangs on a server that says nothing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace kelvara::test {

class HttpClient {
public:
    explicit HttpClient(int port, const char* host = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, host, &a.sin_addr);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~HttpClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    bool Connected() const { return fd_ >= 0; }
    bool Send(const std::string& text) { return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size()); }

    // Reads until `received` holds `needle` (kept in received_), the peer closes, or the deadline.
    bool ReadUntil(const std::string& needle, std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (received_.find(needle) == std::string::npos) {
            if (!ReadSome(end)) return false;
        }
        return true;
    }
    // True when the peer closed the connection before the deadline.
    bool ReadUntilClosed(std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (!closed_)
            if (!ReadSome(end) && !closed_) return false;
        return true;
    }
    // One whole answer with a Content-Length body, taken out of what was received.
    std::string ReadResponse(std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
        if (!ReadUntil("\r\n\r\n", deadline)) return {};
        const std::size_t headEnd = received_.find("\r\n\r\n") + 4;
        const std::size_t at = received_.find("Content-Length: ");
        std::size_t length = 0;
        if (at != std::string::npos && at < headEnd) length = std::stoul(received_.substr(at + 16));
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (received_.size() < headEnd + length)
            if (!ReadSome(end)) return {};
        std::string out = received_.substr(0, headEnd + length);
        received_.erase(0, headEnd + length);
        return out;
    }
    std::string& Received() { return received_; }

private:
    bool ReadSome(std::chrono::steady_clock::time_point end) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buf[65536];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        received_.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    int fd_ = -1;
    std::string received_;
    bool closed_ = false;
};

}  // namespace kelvara::test
