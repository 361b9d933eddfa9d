// One client's SCPI conversation against a scripted bench: answers from the current reading,
// settings as the board's command texts, bad values that change nothing, *OPC?, the control lock
// between clients and the window, the token, and the error queue.
#include <gtest/gtest.h>

#include <cmath>

#include "../support/FakeBenchAccess.h"
#include "remote/ScpiSession.h"

namespace kelvara::remote {
namespace {

using test::FakeBenchAccess;

// A client: its answers, and the bench's completions run when the test says (as the I/O thread
// would run them after they were posted).
struct Client {
    // The hooks capture this, so a Client has to stay where it was built; a copy would share the
    // session but not the answer and post lists it feeds.
    Client(FakeBenchAccess& bench, ControlLock& lock, std::string token = {}) {
        ScpiHooks hooks;
        hooks.answer = [this](std::string a) { answers.push_back(std::move(a)); };
        hooks.resume = [this] { ++resumed; };
        // Posted tasks are only queued. They run when the test calls RunPosted, as the bench's
        // completions would on the I/O thread.
        hooks.post = [this](std::function<void()> task) { posted.push_back(std::move(task)); };
        // Each client gets its own id from the shared lock. The version string "0.1.0" reappears
        // at the end of the *IDN? answer.
        session = std::make_shared<ScpiSession>(bench, lock, ScpiClient{lock.NewClientId(), "peer", std::move(token)},
                                                "0.1.0", std::move(hooks));
    }
    // Returns the session's Step, so tests can see whether it waits, pauses or goes on.
    ScpiSession::Step operator()(const char* line) { return session->Execute(line); }
    // The answer to one query line.
    std::string Ask(const char* line) {
        answers.clear();
        session->Execute(line);
        return answers.empty() ? "<none>" : answers.back();
    }
    void RunPosted() {
        // The queue is moved out and cleared before the tasks run, so tasks posted while running
        // wait for the next call. A moved-from vector is only valid-but-unspecified, hence the
        // clear.
        auto tasks = std::move(posted);
        posted.clear();
        for (auto& t : tasks) t();
    }
    // Pops one entry of the error queue as "number,\"text\"".
    std::string Error() { return Ask("SYST:ERR?"); }

    std::shared_ptr<ScpiSession> session;
    std::vector<std::string> answers;
    std::vector<std::function<void()>> posted;
    int resumed = 0;
};

// The reading every test starts from. The expected answers below are these values as texts, for
// example 99.75 becomes "99.75".
TelemetrySnapshot Values() {
    TelemetrySnapshot v;
    v.THot = 99.75f;
    v.TCold = 20.125f;
    v.QHot = 30.5f;
    v.QCold = 25.25f;
    v.UGen = 1.2345f;
    v.ULoad = 1.1f;
    v.IGen = 0.75f;
    v.ILoad = 0.7f;
    v.PowerGen = 0.9258f;
    v.PowerLoad = 0.77f;
    // The setpoints 100 and 20 bound each other in the bad-value cases: HOT cannot go below 20,
    // and COLD cannot go above 100.
    v.TSetPointHot = 100;
    v.TSetPointCold = 20;
    v.PidStatusHot = 1;
    v.PidStatusCold = 0;
    v.LoadLevel = 128;
    v.TelemetryMask = 0x87FF;
    v.Time = 123456;
    return v;
}

// bench and lock are shared by every Client a test makes, which is what lets the lock tests see
// one another's clients.
class ScpiSessionTest : public ::testing::Test {
protected:
    void SetUp() override { bench.SetReading(Values()); }
    FakeBenchAccess bench;
    ControlLock lock;
};

TEST_F(ScpiSessionTest, QueriesAnswerBareNumbersFromTheCurrentReading) {
    Client c(bench, lock);
    const std::pair<const char*, const char*> cases[] = {
        {"*IDN?", "Kelvara,KM7240,SIM00001,0.1.0"},
        {"MEAS:TEMP? HOT", "99.75"},      {"MEAS:TEMP? COLD", "20.125"},
        {"MEAS:HEAT? HOT", "30.5"},       {"MEAS:HEAT? COLD", "25.25"},
        {"MEAS:VOLT? GEN", "1.2345"},     {"MEAS:VOLT? LOAD", "1.1"},
        {"MEAS:CURR? GEN", "0.75"},       {"MEAS:CURR? LOAD", "0.7"},
        {"MEAS:POW? GEN", "0.9258"},      {"MEAS:POW? LOAD", "0.77"},
        {"SOUR:TEMP? HOT", "100"},        {"SOUR:TEMP? COLD", "20"},
        {"OUTP:REG? HOT", "1"},           {"OUTP:REG? COLD", "0"},
        {"LOAD:LEV?", "128"},             {"SYST:MODE?", "PC"},
        {"SYST:ERR?", "0,\"No error\""},
    };
    for (const auto& [line, answer] : cases) EXPECT_EQ(c.Ask(line), answer) << line;
    // Queries alone send nothing to the board.
    EXPECT_TRUE(bench.Sent().empty());
}

TEST_F(ScpiSessionTest, MeasureAllGivesOneFieldPerHeaderColumn) {
    Client c(bench, lock);
    const std::string header = c.Ask("MEAS:ALL:HEAD?");
    const std::string row = c.Ask("MEAS:ALL?");
    // rfind with position 0 is a prefix check.
    EXPECT_EQ(header.rfind("SysTime,Time,THot,TCold,", 0), 0u) << header;
    // Equal comma counts mean the row has one field per header column.
    EXPECT_EQ(std::count(header.begin(), header.end(), ','), std::count(row.begin(), row.end(), ','));
    // The hex columns as their integer values, the readings with every digit.
    EXPECT_NE(row.find(",123456,99.75,20.125,"), std::string::npos) << row;
    // The mask appears as its decimal value, written by std::to_string, and not as hex text.
    EXPECT_NE(row.find("," + std::to_string(0x87FF) + ","), std::string::npos) << row;
}

TEST_F(ScpiSessionTest, WithoutABoardReadingsAreNotANumberAndAnError) {
    // With no board, measurements answer 9.91E+37 and queue -241. *IDN? still answers, and
    // settings send nothing.
    bench.SetReading(Values(), /*connected=*/false);
    Client c(bench, lock);
    EXPECT_EQ(c.Ask("MEAS:TEMP? HOT"), "9.91E+37");
    EXPECT_EQ(c.Error().rfind("-241,", 0), 0u);
    EXPECT_EQ(c.Ask("*IDN?"), "Kelvara,KM7240,SIM00001,0.1.0");
    c("SOUR:TEMP HOT,60");
    EXPECT_EQ(c.Error().rfind("-241,", 0), 0u);
    EXPECT_TRUE(bench.Sent().empty());
}

TEST_F(ScpiSessionTest, SettingsSendTheBoardsCommandsAndAnswerNothing) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"SOUR:TEMP HOT,60.5", {"30 0 , 60.5"}},
        {"SOUR:TEMP COLD,15", {"30 1 , 15"}},
        {"OUTP:REG HOT,ON", {"30 0 1"}},
        {"OUTP:REG COLD,OFF", {"30 1 0"}},
        {"LOAD:LEV 10", {"06 0 2 00 0A"}},
        {"LOAD:LEV 0", {"06 0 2 20 00"}},
        {"LOAD:OFF", {"06 0 2 20 00"}},
        {"SYST:MODE PC", {"16 0", "06 0 2 20 0", "19"}},
        {"SYST:MODE LOCAL", {"16 1", "19 1"}},
    };
    // A fresh bench for each case makes Sent hold only this line's commands.
    for (const auto& [line, commands] : cases) {
        FakeBenchAccess fresh;
        fresh.SetReading(Values());
        Client c(fresh, lock);
        c(line);
        // LOAD:LEV 10 carries the level as hex "0A"; LOAD:LEV 0 and LOAD:OFF send the same
        // command; each SYST:MODE sends several commands in order.
        EXPECT_EQ(fresh.Sent(), commands) << line;
        EXPECT_TRUE(c.answers.empty()) << line;
        EXPECT_EQ(c.Error(), "0,\"No error\"") << line;
        // The setting took the shared lock implicitly, and the next case's Client has to find it
        // free.
        lock.Release(lock.Current());
    }
}

TEST_F(ScpiSessionTest, BadValuesChangeNothingAndDoNotTakeTheLock) {
    Client c(bench, lock);
    // Setpoints are checked against the board's limits and against the other channel's setpoint. A
    // HOT of 19 is under COLD 20, and a COLD of 101 is over HOT 100.
    const std::pair<const char*, int> cases[] = {
        {"SOUR:TEMP HOT,nan", -104},  {"SOUR:TEMP HOT,1e999", -222}, {"SOUR:TEMP HOT,12junk", -104},
        {"SOUR:TEMP HOT,150.5", -222},  // above the board's HOT limit
        {"SOUR:TEMP HOT,19", -222},     // below the COLD setpoint (20)
        {"SOUR:TEMP COLD,4", -222},     // below the board's COLD limit
        {"SOUR:TEMP COLD,101", -222},   // above the HOT setpoint (100)
        {"LOAD:LEV 300", -222},         {"OUTP:REG HOT,2", -224},
        {"SWE:STAR 1,2", -222},         {"NOPE", -113},
        {R"(CAMP:STAR '{"version": 1, "steps": [{"hot_C": 400, "cold_C": 20}]}')", -222},
        {R"(CAMP:STAR '{"version": 9}')", -224},
    };
    for (const auto& [line, error] : cases) {
        c(line);
        const std::string e = c.Error();
        EXPECT_EQ(e.rfind(std::to_string(error) + ",", 0), 0u) << line << " gave " << e;
    }
    EXPECT_TRUE(bench.Sent().empty());
    EXPECT_TRUE(bench.Campaigns().empty());
    EXPECT_TRUE(bench.Sweeps().empty());
    // A refused line takes no lock, even though a valid setting would have taken it.
    EXPECT_EQ(lock.Current(), ControlLock::kFree);
}

TEST_F(ScpiSessionTest, SetpointsNeedTheBoardsLimits) {
    // Without the board's limits no setpoint can be checked, so it is refused with -241.
    bench.SetLimits(std::nullopt);
    Client c(bench, lock);
    c("SOUR:TEMP HOT,60");
    EXPECT_EQ(c.Error().rfind("-241,", 0), 0u);
    EXPECT_TRUE(bench.Sent().empty());
}

TEST_F(ScpiSessionTest, OpcAnswersOnceEveryEarlierSettingCompleted) {
    Client c(bench, lock);
    EXPECT_EQ(c.Ask("*OPC?"), "1");  // nothing pending

    // Completions are held until CompleteOne releases them one at a time.
    bench.HoldCompletions(true);
    c("SOUR:TEMP HOT,60");
    c("LOAD:LEV 5");
    c.answers.clear();
    // *OPC? answers nothing yet and tells the caller to stop reading lines until it completes.
    EXPECT_EQ(c("*OPC?").flow, ScpiSession::Flow::WaitForCompletion);
    ASSERT_TRUE(bench.CompleteOne(true));
    c.RunPosted();
    EXPECT_TRUE(c.answers.empty());  // one setting still open
    EXPECT_EQ(c.resumed, 0);
    // A completion that reports failure still counts as done.
    ASSERT_TRUE(bench.CompleteOne(false));  // the board did not confirm the second
    c.RunPosted();
    // The "1" comes only once both settings are done, with a single resume, and the failed one
    // queues -240.
    EXPECT_EQ(c.answers, std::vector<std::string>{"1"});
    EXPECT_EQ(c.resumed, 1);
    EXPECT_EQ(c.Error().rfind("-240,", 0), 0u);
}

TEST_F(ScpiSessionTest, OneClientControlsAtATimeAndEveryoneReads) {
    Client a(bench, lock), b(bench, lock);
    bench.HoldCompletions(true);
    // A setting from a client while the lock is free takes the lock for that client.
    a("SOUR:TEMP HOT,60");  // takes the free lock implicitly
    // Requesting the lock answers 0 while another client holds it, and 1 once it is free or
    // already the caller's.
    EXPECT_EQ(b.Ask("SYST:LOCK:REQ?"), "0");
    b("LOAD:LEV 7");
    EXPECT_EQ(b.Error().rfind("-203,", 0), 0u);
    EXPECT_EQ(bench.Sent(), std::vector<std::string>{"30 0 , 60"});
    // A setting refused with -203 is complete: b's *OPC? does not wait for a's setting.
    EXPECT_EQ(b.Ask("*OPC?"), "1");
    EXPECT_EQ(b.Ask("MEAS:TEMP? HOT"), "99.75");

    a("SYST:LOCK:REL");
    EXPECT_EQ(b.Ask("SYST:LOCK:REQ?"), "1");
    EXPECT_EQ(b.Ask("SYST:LOCK:REQ?"), "1");  // already its own
    a("LOAD:LEV 7");
    EXPECT_EQ(a.Error().rfind("-203,", 0), 0u);

    // The operator acting in the window takes control from whoever holds it.
    lock.TakeForWindow();
    b("LOAD:LEV 9");
    EXPECT_EQ(b.Error().rfind("-203,", 0), 0u);
    EXPECT_EQ(bench.Sent(), std::vector<std::string>{"30 0 , 60"});
}

TEST_F(ScpiSessionTest, AClientGoneReleasesItsLockAtOnce) {
    auto a = std::make_unique<Client>(bench, lock);
    Client b(bench, lock);
    EXPECT_EQ(a->Ask("SYST:LOCK:REQ?"), "1");
    // Dropping the Client frees its lock, so b can take it in the same step with no timeout.
    a.reset();
    EXPECT_EQ(b.Ask("SYST:LOCK:REQ?"), "1");
}

TEST_F(ScpiSessionTest, SweepAndCampaignRunOnTheBench) {
    Client c(bench, lock);
    c("SWE:STAR 12,3,STEADY");
    ASSERT_EQ(bench.Sweeps().size(), 1u);
    EXPECT_EQ(bench.Sweeps()[0].points, 12);
    EXPECT_EQ(bench.Sweeps()[0].settleSeconds, 3);
    EXPECT_TRUE(bench.Sweeps()[0].steady);
    // While running, the status reads "RUNNING" and then two numbers: here 1 and 12 for a 12-point
    // sweep.
    EXPECT_EQ(c.Ask("SWE:STAT?"), "RUNNING,1,12");
    c("SWE:STAR 12,3");  // one runs already
    // A second start while one runs gives -221 with its reason after a semicolon.
    EXPECT_EQ(c.Error(), "-221,\"Settings conflict;a sweep runs already\"");
    c("SWE:ABOR");
    EXPECT_EQ(c.Ask("SWE:STAT?"), "FAILED,\"aborted\"");
    EXPECT_EQ(c.Ask("SWE:RES:HEAD?").rfind("step,THot_set_C,", 0), 0u);
    // The run's folder, a SCPI string: a quote in it doubled, the aborted run's kept.
    EXPECT_EQ(c.Ask("SWE:FOLD?"), R"("/runs/sweep ""1""")");

    c(R"(CAMP:STAR '{"version": 1, "points": 4, "steps": [{"hot_C": 60, "cold_C": 20}, {"hot_C": 90, "cold_C": 20}]}')");
    ASSERT_EQ(bench.Campaigns().size(), 1u);
    EXPECT_EQ(bench.Campaigns()[0].points, 4);
    // The two-step campaign reports "RUNNING,1,2".
    EXPECT_EQ(c.Ask("CAMP:STAT?"), "RUNNING,1,2");
    EXPECT_EQ(c.Ask("CAMP:FOLD?"), "\"/runs/campaign\"");
    EXPECT_EQ(c.Error(), "0,\"No error\"");
}

TEST_F(ScpiSessionTest, AClientFromElsewhereMustGiveTheTokenFirst) {
    // A client given a token has to authenticate before anything but *IDN? is served.
    Client c(bench, lock, "a5a5");
    EXPECT_EQ(c.Ask("*IDN?"), "Kelvara,KM7240,SIM00001,0.1.0");
    // Queries before authentication get no answer at all, and settings neither send nor take the
    // lock.
    EXPECT_EQ(c.Ask("MEAS:TEMP? HOT"), "<none>");
    c("LOAD:LEV 3");
    EXPECT_TRUE(bench.Sent().empty());
    EXPECT_EQ(lock.Current(), ControlLock::kFree);

    // Each wrong token holds the client back longer.
    ScpiSession::Step step = c("SYST:AUTH 'a5a4'");
    // A wrong token returns Pause with the base delay; the second wrong one doubles it.
    EXPECT_EQ(step.flow, ScpiSession::Flow::Pause);
    EXPECT_EQ(step.pause, ScpiSession::kAuthPause);
    step = c("SYST:AUTH ''");
    EXPECT_EQ(step.pause, 2 * ScpiSession::kAuthPause);
    EXPECT_FALSE(c.session->Authenticated());

    // The right token lets reading go on with no pause, and queries are answered from then on.
    EXPECT_EQ(c("SYST:AUTH \"a5a5\"").flow, ScpiSession::Flow::Next);
    EXPECT_TRUE(c.session->Authenticated());
    EXPECT_EQ(c.Ask("MEAS:TEMP? HOT"), "99.75");
}

TEST_F(ScpiSessionTest, TheErrorQueueKeepsOrderClearsAndOverflows) {
    Client c(bench, lock);
    c("FOO");
    c("LOAD:LEV 999");
    // Errors come out in the order they were queued, then "0,\"No error\"" when empty; *CLS
    // empties the queue.
    EXPECT_EQ(c.Error(), "-113,\"Undefined header\"");
    EXPECT_EQ(c.Error(), "-222,\"Data out of range\"");
    EXPECT_EQ(c.Error(), "0,\"No error\"");
    c("FOO");
    c("*CLS");
    EXPECT_EQ(c.Error(), "0,\"No error\"");

    // Five more errors than the queue holds are raised.
    for (std::size_t i = 0; i < ScpiErrorQueue::kCapacity + 5; ++i) c("FOO");
    // The first kCapacity - 1 errors are kept. The last slot holds -350 and the later errors are
    // dropped.
    for (std::size_t i = 0; i + 1 < ScpiErrorQueue::kCapacity; ++i) EXPECT_EQ(c.Error(), "-113,\"Undefined header\"");
    EXPECT_EQ(c.Error(), "-350,\"Queue overflow\"");
    EXPECT_EQ(c.Error(), "0,\"No error\"");
}

}  // namespace
}  // namespace kelvara::remote
