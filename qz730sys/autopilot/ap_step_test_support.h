// A fresh autoland and CWS state against a real simulator host in this process: the module's panel table
// points at the host, the aircraft is set through the host, and a step hook is called with a tick of its
// own; the key events, calculator code and panel variables it produced are read back from the host.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qz730sys/autopilot/autoland.h"
#include "qz730sys/autopilot/autopilot.h"
#include "qz730sys/host/panel_host.h"
#include "sim/testing/fixture.h"

namespace qz730 {

using Key = std::pair<std::uint32_t, std::int32_t>;
using Keys = std::vector<Key>;

class ApStepTest : public sim::testing::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        host->log().set_level(sim::EventLog::Level::All);  // the checks compare call by call
        ImportTable.panels.table = &host->functions();
        Autoland = {};
        Cws = {};
        RolloutSteering = 0;
        AutoCoordWasOn = 0;
        Mark();
    }
    void TearDown() override {
        ImportTable.panels.table = nullptr;
        HostTest::TearDown();
    }

    void Token(int token, double value) { host->aircraft().set_token(token, value); }
    void AVar(const char* name, double value, const char* unit = "number") { host->aircraft().set(name, 0, unit, value); }
    void LVar(const char* name, double value) { host->set_lvar(name, value); }
    double LVarNow(const char* name) const { return host->lvar(name); }

    // What the systems timer and the hsi pre-update refresh before the mode step runs.
    void RefreshTokens() {
        for (int t : {41, 44, 49, 53, 58, 60, 61, 64, 65, 73, 74, 78, 80, 103, 104, 105, 106, 108, 109, 111, 112, 115,
                      120, 123, 124, 329, 331, 351, 551, 614, 831, 848, 882}) {
            Refresh(t);
        }
    }
    void Mark() {
        events_from_ = host->sent_events().size();
        log_from_ = host->log().size();
    }
    // Refreshes the tokens, then runs the hook; the marks start there.
    template <typename Hook>
    void Step(Hook hook, ApTick& tick) {
        RefreshTokens();
        Mark();
        hook(tick);
    }

    Keys SentKeys() const {
        Keys out;
        const auto& all = host->sent_events();
        for (std::size_t i = events_from_; i < all.size(); ++i) out.emplace_back(all[i].id, all[i].value);
        return out;
    }
    // Key events of one id since the mark, by value.
    std::vector<std::int32_t> Sent(std::uint32_t id) const {
        std::vector<std::int32_t> out;
        for (const Key& k : SentKeys()) {
            if (k.first == id) out.push_back(k.second);
        }
        return out;
    }
    // Calculator code run since the mark, in order.
    std::vector<std::string> Calcs() const {
        static const std::string kTag = "\"type\":\"calc\",\"code\":\"";
        std::vector<std::string> out;
        const auto& lines = host->log().lines();
        for (std::size_t i = log_from_; i < lines.size(); ++i) {
            const std::size_t at = lines[i].find(kTag);
            if (at == std::string::npos) continue;
            const std::size_t from = at + kTag.size();
            out.push_back(lines[i].substr(from, lines[i].rfind('"') - from));
        }
        return out;
    }
    // The calculator code run since the mark that writes something.
    std::vector<std::string> Writes() const {
        std::vector<std::string> out;
        for (const std::string& c : Calcs()) {
            if (c.find("(>") != std::string::npos) out.push_back(c);
        }
        return out;
    }

    std::size_t events_from_ = 0;
    std::size_t log_from_ = 0;
};

}  // namespace qz730
