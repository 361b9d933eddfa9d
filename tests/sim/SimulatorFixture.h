/*
 * A test fixture in which each test gets a fresh mkdtemp directory. A simulator keeps its port
 * files under that directory's "ports" subdirectory, and a PtyClient connects to the simulator's
 * slave. Tests either call Start, or build the simulator themselves and then call Connect;
 * TearDown drops the client, then the simulator, then the directory.
 */
#pragma once
// A simulator registered in a private port directory, and a client on its pty.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "PtyClient.h"
#include "Simulator.h"

class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/km7240-sim-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        directory_ = pattern;
    }
    void TearDown() override {
        client_.reset();
        simulator_.reset();
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing.
        std::filesystem::remove_all(directory_, ec);
    }

    km7240sim::SimulatorOptions Options() const {
        km7240sim::SimulatorOptions options;
        options.portsDirectory = directory_ + "/ports";
        // Zero noise keeps answers and readings repeatable, so tests can compare exact text.
        options.noise = 0;
        return options;
    }

    // Starts the simulator and connects a client.
    void Start(km7240sim::SimulatorOptions options) {
        simulator_ = std::make_unique<km7240sim::Simulator>(options);
        std::string error;
        ASSERT_TRUE(simulator_->Start(&error)) << error;
        Connect();
    }
    void Start() { Start(Options()); }
    void Connect() {
        // Replaces any earlier client, as needed after a replug.
        client_ = std::make_unique<PtyClient>(simulator_->SlavePath());
        ASSERT_TRUE(client_->IsOpen()) << simulator_->SlavePath();
    }

    std::string directory_;
    std::unique_ptr<km7240sim::Simulator> simulator_;
    std::unique_ptr<PtyClient> client_;
};
