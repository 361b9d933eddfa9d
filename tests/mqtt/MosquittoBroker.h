#pragma once
// A real mosquitto broker for one test: on a free loopback port, its persistence in a folder of
// the test (so a restart keeps what a durable subscriber is owed), stopped with the test.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ChildProcess.h"

namespace kelvara::test {

inline int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

inline std::string CurrentUser() {
    const passwd* pw = ::getpwuid(::geteuid());
    return pw != nullptr ? pw->pw_name : "root";
}

class MosquittoBroker {
public:
    MosquittoBroker(std::filesystem::path folder, int port) : folder_(std::move(folder)), port_(port) {
        std::ofstream(folder_ / "mosquitto.conf") << "listener " << port_ << " 127.0.0.1\n"
                                                  << "allow_anonymous true\n"
                                                  << "persistence true\n"
                                                  // Started as root, the broker would otherwise drop to
                                                  // its own user, which may not write the test's
                                                  // private folder: its persistence would then be lost
                                                  // at the restart, and with it a durable session.
                                                  << "user " << CurrentUser() << "\n"
                                                  << "persistence_location " << folder_.string() << "/\n"
                                                  << "log_dest stderr\n"
                                                  << "log_type error\nlog_type warning\nlog_type notice\nlog_type information\n";
    }
    ~MosquittoBroker() { Stop(); }

    // True once the broker listens.
    bool Start() {
        process_ = std::make_unique<ChildProcess>();
        if (!process_->Start({MOSQUITTO_BROKER, "-c", (folder_ / "mosquitto.conf").string()})) return false;
        return process_->WaitForText(true, "running", std::chrono::seconds(10));
    }
    // SIGTERM: the broker saves its persistence and ends.
    void Stop() {
        if (!process_) return;
        process_->Signal(SIGTERM);
        process_->Wait(std::chrono::seconds(10));
        process_.reset();
    }
    int Port() const { return port_; }

private:
    std::filesystem::path folder_;
    int port_;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace kelvara::test
