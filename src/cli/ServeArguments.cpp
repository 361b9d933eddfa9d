/*
 * Reads serve's command line into ServeArguments and holds its usage text. Listen addresses and
 * the broker URL go through the remote parsers, and their reasons are carried into the failure
 * message. After the loop come the checks that span options: a --scpi or --http address that is
 * not loopback needs --allow-remote, the MQTT detail options need --mqtt, and --mqtt-ca needs a
 * TLS broker. Any failure returns nullopt with the reason in error.
 */
#include "cli/ServeArguments.h"

#include "cli/ArgReader.h"

#include <cstdlib>
#include <utility>

namespace kelvara::cli {
namespace {

// The whole text must be the number, so "5s" is refused. The range test is written negated so that
// NaN, for which every comparison is false, is refused too; "inf" fails the bound. strtod skips
// leading spaces, so " 5" is accepted.
std::optional<double> ParseSeconds(const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !(v >= 0 && v <= 3600)) return std::nullopt;
    return v;
}

}  // namespace

std::string ServeUsage() {
    return "Usage: kelvara-cli serve [--scpi ADDR:PORT] [--http ADDR:PORT] [--mqtt URL [--mqtt-interval S]\n"
           "                         [--mqtt-ca FILE] [--mqtt-credentials FILE]] [--name BENCH]\n"
           "                         [--allow-remote] [--leave-bench] [board options]\n"
           "Runs the bench without a window and serves it to other programs until SIGINT, SIGTERM or\n"
           "SIGHUP. With no board yet it waits for one. On the way out the load goes off and the\n"
           "setpoints and regulators found at the start are put back.\n\n"
           "  --scpi ADDR:PORT  SCPI commands over TCP (default 127.0.0.1:5025; port 0: any free port)\n"
           "  --http ADDR:PORT  the web page and JSON API (default 127.0.0.1:8080; port 0: any free port)\n"
           "  --mqtt URL        publish to the broker at mqtt://HOST[:PORT] or mqtts://HOST[:PORT] under\n"
           "                    kelvara/BENCH/; results rows wait on disk in\n"
           "                    $XDG_STATE_HOME/kelvara/mqtt-queue until the broker has them\n"
           "  --mqtt-interval S one telemetry message every S seconds (default: one per line)\n"
           "  --mqtt-ca FILE    the CA certificates that vouch for an mqtts broker\n"
           "  --mqtt-credentials FILE  \"username=...\" and \"password=...\" lines; the file must be\n"
           "                    private to you (mode 600 or 400)\n"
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

// On failure the option's name is put before the parser's reason, and nullopt is passed on.
std::optional<remote::ListenAddress> TakeListenAddress(const std::string& option, const std::string& value,
                                                       std::string* error) {
    std::string why;
    auto address = remote::ParseListenAddress(value, &why);
    if (!address) *error = "bad " + option + ": " + why;
    return address;
}

// An empty result means the address is accepted, either because it is loopback or because
// --allow-remote was given.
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
            // The reason already names --scpi, so it goes to Fail unchanged.
            if (auto a = TakeListenAddress("--scpi", *v, &why)) s.scpi = *a;
            else reader.Fail(why);
        } else if (auto v = reader.TakeValue("--http")) {
            std::string why;
            if (auto a = TakeListenAddress("--http", *v, &why)) s.http = *a;
            else reader.Fail(why);
        } else if (auto v = reader.TakeValue("--mqtt")) {
            std::string why;
            if (auto b = remote::ParseBrokerUrl(*v, &why)) s.mqtt = *b;
            else reader.Fail("bad --mqtt: " + why);
        } else if (auto v = reader.TakeValue("--mqtt-interval")) {
            const auto seconds = ParseSeconds(*v);
            // An explicit 0 is stored, but it looks the same as an absent option to the
            // mqttDetails test below.
            if (seconds) s.mqttInterval = *seconds;
            else reader.Fail("bad --mqtt-interval '" + *v + "': seconds from 0 to 3600 expected");
        } else if (auto v = reader.TakeValue("--mqtt-ca")) {
            s.mqttCa = *v;
        } else if (auto v = reader.TakeValue("--mqtt-credentials")) {
            s.mqttCredentials = *v;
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
        // --scpi is checked before --http, and only the first refusal is reported.
        for (const auto& [option, address] : {std::pair{"--scpi", s.scpi}, std::pair{"--http", s.http}}) {
            if (const std::string refusal = RemoteRefusal(option, address, s.allowRemote); !refusal.empty()) {
                reader.Fail(refusal);
                break;
            }
        }
        // Any interval above zero, a CA file or a credentials file counts as an MQTT detail.
        const bool mqttDetails = s.mqttInterval > 0 || !s.mqttCa.empty() || s.mqttCredentials;
        if (!reader.Failed() && !s.mqtt && mqttDetails)
            reader.Fail("--mqtt-interval, --mqtt-ca and --mqtt-credentials need --mqtt");
        if (!reader.Failed() && s.mqtt && !s.mqtt->tls && !s.mqttCa.empty())
            reader.Fail("--mqtt-ca needs an mqtts:// broker");
    }
    if (reader.Failed()) {
        *error = reader.Error();
        return std::nullopt;
    }
    return s;
}

}  // namespace kelvara::cli
