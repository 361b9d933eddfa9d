#include "cli/ServeArguments.h"

#include "cli/ArgReader.h"

namespace kelvara::cli {

std::string ServeUsage() {
    return "Usage: kelvara-cli serve [--scpi ADDR:PORT] [--name BENCH] [--allow-remote] [--leave-bench]\n"
           "                         [board options]\n"
           "Runs the bench without a window and serves it to other programs until SIGINT, SIGTERM or\n"
           "SIGHUP. With no board yet it waits for one. On the way out the load goes off and the\n"
           "setpoints and regulators found at the start are put back.\n\n"
           "  --scpi ADDR:PORT  SCPI commands over TCP (default 127.0.0.1:5025; port 0: any free port)\n"
           "  --name BENCH      the bench's name for the fronts (default: the board's serial number)\n"
           "  --allow-remote    allow an address other machines reach; each of them must then send\n"
           "                    SYSTem:AUTH with the token in $XDG_CONFIG_HOME/kelvara/remote-token\n"
           "                    (made on first use) before anything but *IDN?\n"
           "  --leave-bench     at the end switch only the load off; setpoints and regulators stay\n\n" +
           BoardOptionsUsage() +
           "\nPrints where each front listens on stderr once it does.\n"
           "Exit codes: 0 stopped by a signal with the bench put back, 1 a front could not listen or\n"
           "the bench could not be put back, 2 bad usage (a non-loopback address without\n"
           "--allow-remote among it: nothing listens then).\n";
}

std::optional<remote::ListenAddress> TakeListenAddress(const std::string& option, const std::string& value,
                                                       std::string* error) {
    std::string why;
    auto address = remote::ParseListenAddress(value, &why);
    if (!address) *error = "bad " + option + ": " + why;
    return address;
}

std::string RemoteRefusal(const std::string& option, const remote::ListenAddress& address, bool allowRemote) {
    if (address.loopback || allowRemote) return {};
    return option + " " + remote::ListenAddressText(address.host, address.port) +
           " reaches other machines; add --allow-remote to serve them (they must then give the token)";
}

std::optional<ServeArguments> ParseServeArguments(const std::vector<std::string>& args, std::string* error) {
    ServeArguments s;
    ArgReader reader(args);
    while (!reader.Done() && !reader.Failed()) {
        if (auto v = reader.TakeValue("--scpi")) {
            std::string why;
            if (auto a = TakeListenAddress("--scpi", *v, &why)) s.scpi = *a;
            else reader.Fail(why);
        } else if (auto v = reader.TakeValue("--name")) {
            if (v->empty()) reader.Fail("--name must not be empty");
            s.name = *v;
        } else if (reader.TakeFlag("--allow-remote")) {
            s.allowRemote = true;
        } else if (reader.TakeFlag("--leave-bench")) {
            s.leaveBench = true;
        } else if (!reader.Failed() && !TakeBoardOption(reader, s.board) && !reader.Failed()) {
            reader.Fail("unknown option '" + reader.Current() + "'");
        }
    }
    if (!reader.Failed()) {
        if (const std::string refusal = RemoteRefusal("--scpi", s.scpi, s.allowRemote); !refusal.empty()) reader.Fail(refusal);
    }
    if (reader.Failed()) {
        *error = reader.Error();
        return std::nullopt;
    }
    return s;
}

}  // namespace kelvara::cli
