#pragma once
// A program run as a child process with its standard output and error on pipes: lines are read as
// they come (poll, no sleeping), the end is awaited on a pidfd with a deadline.
#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace kelvara::test {

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        if (pid_ > 0 && !exitCode_) {
            ::kill(pid_, SIGKILL);
            Wait(std::chrono::seconds(10));
        }
        for (int fd : {out_, err_, in_, pidfd_})
            if (fd >= 0) ::close(fd);
    }

    // `environment` entries ("NAME=value") are added to this process's own.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {}) {
        int out[2], err[2], in[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        std::vector<std::string> env;
        // A name given here replaces the inherited one (getenv would see whichever comes first).
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string inherited(*e);
            const std::string name = inherited.substr(0, inherited.find('=') + 1);
            const bool overridden = std::any_of(environment.begin(), environment.end(),
                                                [&](const std::string& given) { return given.rfind(name, 0) == 0; });
            if (!overridden) env.push_back(inherited);
        }
        env.insert(env.end(), environment.begin(), environment.end());
        std::vector<char*> args, envp;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const int rc = posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        ::close(in[0]);
        out_ = out[0];
        err_ = err[0];
        in_ = in[1];
        if (rc != 0) {
            pid_ = -1;
            return false;
        }
        pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        return pidfd_ >= 0;
    }

    // Reads standard error (or output) until a line containing `text` has come, the stream ended
    // or the time is up; everything read is kept.
    // `from`: where in the kept text to look from.
    bool WaitForText(bool fromError, const std::string& text, std::chrono::milliseconds timeout, std::size_t from = 0) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string& kept = fromError ? errText_ : outText_;
        while (kept.find(text, from) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            if (!ReadSome(fromError ? err_ : out_, kept, static_cast<int>(left.count()))) return false;
        }
        return true;
    }

    // One line to the child's standard input.
    bool WriteLine(const std::string& line) {
        const std::string text = line + "\n";
        return in_ >= 0 && ::write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // Stops reading the child's standard output, as `| head -n1` does once it has its line.
    void CloseOutput() {
        if (out_ >= 0) ::close(out_);
        out_ = -1;
    }

    void Signal(int number) {
        if (pid_ > 0 && !exitCode_) ::kill(pid_, number);
    }

    // The exit code (128 + signal when killed), or nothing when it did not end in time. Reads the
    // pipes meanwhile, so a chatty child never blocks on a full pipe.
    std::optional<int> Wait(std::chrono::milliseconds timeout) {
        if (exitCode_) return exitCode_;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd fds[] = {{pidfd_, POLLIN, 0}, {out_, POLLIN, 0}, {err_, POLLIN, 0}};
            if (::poll(fds, 3, static_cast<int>(left.count())) < 0) continue;
            if (fds[1].revents != 0) ReadSome(out_, outText_, 0);
            if (fds[2].revents != 0) ReadSome(err_, errText_, 0);
            if (fds[0].revents & POLLIN) break;
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        while (ReadSome(out_, outText_, 0)) {
        }
        while (ReadSome(err_, errText_, 0)) {
        }
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exitCode_;
    }

    const std::string& Out() const { return outText_; }
    const std::string& Err() const { return errText_; }

private:
    // One read when data comes within `timeoutMs`; false at the end of the stream (the pipe is
    // then closed) or on timeout.
    static bool ReadSome(int& fd, std::string& kept, int timeoutMs) {
        if (fd < 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            ::close(fd);
            fd = -1;
            return false;
        }
        kept.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1, in_ = -1, pidfd_ = -1;
    std::string outText_, errText_;
    std::optional<int> exitCode_;
};

}  // namespace kelvara::test
