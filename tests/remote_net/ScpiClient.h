/*
 * Gives tests a blocking TCP client for line-based SCPI: Connect opens the socket, Send writes a
 * whole string, and ReadLine returns newline-terminated answers within a deadline. ReadLine keeps
 * any bytes past a newline for its next call. Ask is a Send followed by a ReadLine. Connect must
 * come first, since every other call uses the descriptor it stores.
 */
#pragma once
// A test's SCPI client on a plain blocking socket: send lines, read answer lines with a deadline.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

namespace kelvara::test {

class ScpiTestClient {
public:
    // `receiveBuffer` > 0 shrinks the socket's buffers (a client slow to read fills them soon).
    bool Connect(const std::string& host, int port, int receiveBuffer = 0) {
        fd_ = ::socket(host.find(':') != std::string::npos ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return false;
        if (receiveBuffer > 0) {
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
            ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        // A host that is not a dotted IPv4 address returns false with the socket still open; Close
        // or the destructor releases it.
        if (::inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) return false;
        return ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~ScpiTestClient() { Close(); }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int Fd() const { return fd_; }

    bool Send(const std::string& text) {
        std::size_t done = 0;
        while (done < text.size()) {
            // With MSG_NOSIGNAL a closed peer gives an error return instead of SIGPIPE; send may
            // take only part of the text, so the loop resumes at `done`.
            const ssize_t n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    // The next answer line, or nothing when none comes within `timeout` (or the server closed).
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // A line already held from an earlier recv is returned without waiting; its newline is
            // dropped and the rest kept.
            if (const std::size_t end = kept_.find('\n'); end != std::string::npos) {
                std::string line = kept_.substr(0, end);
                kept_.erase(0, end + 1);
                return line;
            }
            // The wait is recomputed each round, so several partial reads still end at the one
            // deadline.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) return std::nullopt;
            kept_.append(buffer, static_cast<std::size_t>(n));
        }
    }
    std::optional<std::string> Ask(const std::string& line) {
        if (!Send(line + "\n")) return std::nullopt;
        return ReadLine();
    }
    // True when the server closed the connection within `timeout`.
    bool ClosedByServer(std::chrono::milliseconds timeout) {
        pollfd p{fd_, POLLIN, 0};
        // Readable and recv returning 0 means end of stream; a byte that does arrive is read here
        // and not added to kept_.
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
        char c;
        return ::recv(fd_, &c, 1, 0) == 0;
    }

private:
    int fd_ = -1;
    std::string kept_;
};

}  // namespace kelvara::test
