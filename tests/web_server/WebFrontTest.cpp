// The web front as serve starts it: on the remote I/O thread, over the bench access, with the
// session's results rows and lines reaching the page.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "FakeBenchAccess.h"
#include "HttpClient.h"
#include "measure/CsvFiles.h"
#include "remote/ListenAddress.h"
#include "remote/WebFront.h"

using namespace kelvara;
using namespace kelvara::remote;
using kelvara::test::HttpClient;
using nlohmann::json;

namespace {

// A results row of the header's width: step 1, the source GEN, the rest numbered.
std::string ResultsRow() {
    // The loop walks the header's commas: `at` is 0 for the first field and the comma's position
    // for each later one. So "step,source,x" gives "1,GEN,2.5". A field counts as the source when
    // its name starts with "source".
    const std::string header = measure::ResultsCsvHeader();
    std::string row;
    int field = 0;
    for (std::size_t at = 0; at != std::string::npos; at = header.find(',', at + 1), ++field) {
        if (field > 0) row += ',';
        row += field == 0 ? "1" : header.compare(at + 1, 6, "source") == 0 ? "GEN" : std::to_string(field) + ".5";
    }
    return row;
}

// The body starts after the first blank line, and the whole body must parse as JSON.
json Body(const std::string& response) { return json::parse(response.substr(response.find("\r\n\r\n") + 4)); }

}  // namespace

TEST(WebFront, ServesTheBenchAccessAndItsLines) {
    test::FakeBenchAccess bench;
    ControlLock lock;
    IoThread io;
    // The lambda's value is what the status check later expects as both name and serial.
    RemoteContext context{io, bench, lock, "", "1.2.3", [] { return std::string("SIM00001"); }};
    BenchExtras extras;
    extras.clients = [] { return 3; };
    extras.recording = [] { return RecordingStatus{true, "/tmp/run.ztxt", 12}; };
    // Port 0 leaves the choice of port to the system. Where() reports the port actually bound.
    WebFront front(context, ListenAddress{"127.0.0.1", 0, true}, extras);
    std::string error;
    ASSERT_TRUE(front.Start(&error)) << error;
    const std::string where = front.Where();
    ASSERT_EQ(where.rfind("127.0.0.1:", 0), 0u) << where;
    const int port = std::stoi(where.substr(10));
    ASSERT_GT(port, 0);

    // The row is added before the requests, so status counts 1 result and results holds exactly
    // that row.
    bench.AddResultRow(ResultsRow());
    HttpClient client(port);
    // Both requests go out in one write, and the responses are read back in request order.
    ASSERT_TRUE(client.Send("GET /api/v1/status HTTP/1.1\r\nHost: x\r\n\r\nGET /api/v1/results HTTP/1.1\r\nHost: x\r\n\r\n"));
    const json status = Body(client.ReadResponse());
    EXPECT_EQ(status["name"], "SIM00001");
    EXPECT_EQ(status["serial"], "SIM00001");
    EXPECT_EQ(status["connected"], true);
    EXPECT_EQ(status["mode"], "PC");
    EXPECT_EQ(status["sweep"]["state"], "IDLE");
    EXPECT_EQ(status["clients"], 3);
    EXPECT_EQ(status["recording"]["rows"], 12);
    EXPECT_EQ(status["results"], 1);
    const json results = Body(client.ReadResponse());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["step"], 1);
    EXPECT_EQ(results[0]["source"], "GEN");

    HttpClient stream(port);
    ASSERT_TRUE(stream.Send("GET /api/v1/events HTTP/1.1\r\nHost: x\r\n\r\n"));
    // Waiting for the snapshot ensures the stream is subscribed before the line is published.
    ASSERT_TRUE(stream.ReadUntil("event: snapshot"));
    BenchReading line;
    line.connected = true;
    line.values.THot = 95.125f;
    line.captured = std::chrono::system_clock::now();
    bench.PublishLine(line);
    // The page is expected to show 95.125 with two decimals, as 95.13.
    EXPECT_TRUE(stream.ReadUntil("\"THot\":95.13")) << stream.Received();

    front.Stop();
    // Stopping the front must also close the open event stream.
    EXPECT_TRUE(stream.ReadUntilClosed());
}
