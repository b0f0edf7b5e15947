// The FSUIPC client against the host's server window: every result code, and the walk of the answers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qz730sys/host/fsuipc.h"
#include "sim/testing/fixture.h"

namespace qz730 {
namespace {

// Each test gets a fresh link and a 1280-byte block over the base fixture's `host`, which a test
// may rebuild or reconfigure before it opens.
class FsuipcTest : public sim::testing::HostTest {
protected:
    FsuipcLink link;
    // 1280 bytes lies between kFsuipcMinBlock and kFsuipcMaxBlock, so open keeps it as given, and
    // the queue-limit arithmetic in NotOpenAndQueueCodes is built on that figure.
    std::vector<std::uint8_t> block = std::vector<std::uint8_t>(1280);
    // No result code has this value, so a call that never writes *result shows up as a mismatch.
    std::uint32_t result = 12345;

    // `size` may be smaller than the vector so the size checks can be driven. Version 0 passes on
    // the simulated host (simulator version 8), where a required 7 fails.
    int open(std::uint32_t version = 0, std::uint32_t size = 1280) {
        return fsuipc_open(link, version, block.data(), size, &result);
    }
};

TEST_F(FsuipcTest, OpenResultCodes) {
    struct Case {
        const char* what;
        std::function<void(sim::Host&)> arrange;
        std::uint32_t version;
        std::uint32_t size;
        bool null_block;
        // The expected return value follows from this code: 1 only for kFsuipcOk. Sizes under 32
        // give kFsuipcErrSize; sizes from 32 to 51 give kFsuipcErrData.
        std::uint32_t code;
    } cases[] = {
        {"success", [](sim::Host&) {}, 0, 1280, false, kFsuipcOk},
        {"required version matches", [](sim::Host&) {}, 8, 1280, false, kFsuipcOk},
        {"required version differs", [](sim::Host&) {}, 7, 1280, false, kFsuipcErrWrongFs},
        {"null block", [](sim::Host&) {}, 0, 1280, true, kFsuipcErrSize},
        {"block under 32 bytes", [](sim::Host&) {}, 0, 31, false, kFsuipcErrSize},
        {"block under 52 bytes", [](sim::Host&) {}, 0, 51, false, kFsuipcErrData},
        {"no server window", [](sim::Host& h) { h.set_fsuipc_present(false); }, 0, 1280, false, kFsuipcErrNoFs},
        {"old server", [](sim::Host& h) { h.fsuipc().set_u32(0x3304, 0x19980004); }, 0, 1280, false, kFsuipcErrVersion},
        {"oldest server accepted", [](sim::Host& h) { h.fsuipc().set_u32(0x3304, 0x19980005); }, 0, 1280, false, kFsuipcOk},
        {"not the simulator answering", [](sim::Host& h) { h.fsuipc().set_u32(0x3308, 0xFADD0008); }, 0, 1280, false, kFsuipcErrVersion},
        {"server refuses the message", [](sim::Host& h) { h.fsuipc().set_answer(0); }, 0, 1280, false, kFsuipcErrSendMsg},
    };
    for (const auto& c : cases) {
        // The old host is destroyed before the new one is built, so an arrangement such as an
        // absent window or changed server words does not carry into the next case.
        host.reset();
        host = std::make_unique<sim::Host>();
        // Without this reset, a successful open in the previous case would make this one fail with
        // kFsuipcErrOpen.
        link = FsuipcLink{};
        c.arrange(*host);
        // The null-block case keeps the nominal size 1280, so only the null check can trip
        // kFsuipcErrSize.
        const int ok = fsuipc_open(link, c.version, c.null_block ? nullptr : block.data(), c.size, &result);
        EXPECT_EQ(result, c.code) << c.what;
        EXPECT_EQ(ok, c.code == kFsuipcOk ? 1 : 0) << c.what;
        // Every failure after the window was found leaves the link closed.
        EXPECT_EQ(link.window != nullptr, c.code == kFsuipcOk) << c.what;
    }
}

// The simulated server records the client version it was given, here 2001.
TEST_F(FsuipcTest, OpenHandshake) {
    ASSERT_EQ(open(), 1);
    EXPECT_EQ(link.simulator_version, 8u);
    EXPECT_EQ(host->fsuipc().client_version(), 2001);
    // A second open on an open link is refused, and close makes the link openable again over the
    // same block.
    EXPECT_EQ(open(), 0);
    EXPECT_EQ(result, kFsuipcErrOpen);
    fsuipc_close(link);
    EXPECT_EQ(open(), 1) << "closed links open again";
}

// 40000 is above kFsuipcMaxBlock; open still succeeds but counts only 32512 bytes.
TEST_F(FsuipcTest, LargeBlocksCountAs32512Bytes) {
    std::vector<std::uint8_t> big(40000);
    ASSERT_EQ(fsuipc_open(link, 0, big.data(), 40000, &result), 1);
    EXPECT_EQ(link.size, kFsuipcMaxBlock);
}

TEST_F(FsuipcTest, NotOpenAndQueueCodes) {
    std::uint32_t word = 0;
    // Before open, every queueing call and process refuse with kFsuipcErrNotOpen, even when their
    // arguments are valid.
    EXPECT_EQ(fsuipc_read(link, 0x0B20, 4, &word, &result), 0);
    EXPECT_EQ(result, kFsuipcErrNotOpen);
    EXPECT_EQ(fsuipc_write(link, 0x0B20, 4, &word, &result), 0);
    EXPECT_EQ(result, kFsuipcErrNotOpen);
    EXPECT_EQ(fsuipc_process(link, &result), 0);
    EXPECT_EQ(result, kFsuipcErrNotOpen);

    ASSERT_EQ(open(), 1);
    // Only word 0 is in use here, and process reports kFsuipcErrNoData instead of exchanging.
    EXPECT_EQ(fsuipc_process(link, &result), 0);
    EXPECT_EQ(result, kFsuipcErrNoData);

    // A read fits while used + size + 24 stays within the block: used is 4 (word 0).
    std::vector<std::uint8_t> sink(1280);
    // 1253 bytes: 4 + 1253 + 24 = 1281 > 1280, rejected. The next line's 1252 reaches exactly 1280
    // and is accepted.
    EXPECT_EQ(fsuipc_read(link, 0, 1280 - 4 - 24 + 1, sink.data(), &result), 0);
    EXPECT_EQ(result, kFsuipcErrData);
    EXPECT_EQ(fsuipc_read(link, 0, 1280 - 4 - 24, sink.data(), &result), 1);
    // With the block full, even a one-byte write is refused, and the queued read still goes out at
    // process.
    EXPECT_EQ(fsuipc_write(link, 0, 1, sink.data(), &result), 0);
    EXPECT_EQ(result, kFsuipcErrData);
    // The exchange empties the queue, so the write checks below start again from 4 bytes used.
    ASSERT_EQ(fsuipc_process(link, &result), 1);

    // Writes need 20 bytes besides their data.
    EXPECT_EQ(fsuipc_write(link, 0x100, 1280 - 4 - 20 + 1, sink.data(), &result), 0);
    EXPECT_EQ(result, kFsuipcErrData);
    // 4 + 1256 + 20 = 1280, so this write fills the block exactly.
    EXPECT_EQ(fsuipc_write(link, 0x100, 1280 - 4 - 20, sink.data(), &result), 1);
}

TEST_F(FsuipcTest, ProcessDeliversReadsAndStoresWrites) {
    ASSERT_EQ(open(), 1);
    host->fsuipc().set_u32(0x0B20, 0xA1B2C3D4);
    host->fsuipc().set_u32(0x0264, 7);
    std::uint32_t a = 0, pause = 0;
    const std::uint64_t position = 0x1122334455667788ULL;
    fsuipc_read(link, 0x0B20, 4, &a, &result);
    // The write sits between the two reads, so the answer walk has to step over its 8 data bytes
    // to reach the second read.
    fsuipc_write(link, 0xCC10, 8, &position, &result);
    fsuipc_read(link, 0x0264, 4, &pause, &result);
    ASSERT_EQ(fsuipc_process(link, &result), 1);
    EXPECT_EQ(result, kFsuipcOk);
    EXPECT_EQ(a, 0xA1B2C3D4u);
    EXPECT_EQ(pause, 7u);
    std::uint64_t stored = 0;
    // The server space is read directly, so the check does not depend on a read through the link.
    std::memcpy(&stored, host->fsuipc().space() + 0xCC10, 8);
    EXPECT_EQ(stored, position);
    // The queue is empty afterwards.
    EXPECT_EQ(fsuipc_process(link, &result), 0);
    EXPECT_EQ(result, kFsuipcErrNoData);
}

// The server answers 5 instead of 1.
TEST_F(FsuipcTest, AFailedExchangeEmptiesTheQueueAndDeliversNothing) {
    ASSERT_EQ(open(), 1);
    host->fsuipc().set_answer(5);
    std::uint32_t a = 77;
    fsuipc_read(link, 0x0B20, 4, &a, &result);
    EXPECT_EQ(fsuipc_process(link, &result), 0);
    EXPECT_EQ(result, kFsuipcErrSendMsg);
    // The destination keeps its 77, and the next process shows the queue was emptied anyway.
    EXPECT_EQ(a, 77u);
    EXPECT_EQ(fsuipc_process(link, &result), 0);
    EXPECT_EQ(result, kFsuipcErrNoData);
}

// Once the window is gone, exchanges fail. Making the server present again does not rebind the
// link, which still uses the window it found at open.
TEST_F(FsuipcTest, AServerWindowThatWentAwayFailsTheExchange) {
    ASSERT_EQ(open(), 1);
    host->set_fsuipc_present(false);
    std::uint32_t a = 77;
    fsuipc_read(link, 0x0B20, 4, &a, &result);
    EXPECT_EQ(fsuipc_process(link, &result), 0);
    EXPECT_EQ(result, kFsuipcErrSendMsg);
    EXPECT_EQ(a, 77u);
    // A new server window is another window: the old link still gets no answer through it.
    host->set_fsuipc_present(true);
    fsuipc_read(link, 0x0B20, 4, &a, &result);
    EXPECT_EQ(fsuipc_process(link, &result), 0);
    EXPECT_EQ(result, kFsuipcErrSendMsg);
    EXPECT_EQ(a, 77u);
}

TEST_F(FsuipcTest, TheHsiGoesOnWhenTheServerWindowGoesAway) {
    // The hsi runs with the server window and then without it, and the FS2KMAIN timer must still
    // be running. run_script returns the expectations that failed.
    const auto failures = run_script(
        "globals absent\n"
        "load qz730sys\n"
        "install qz730sys hsi \"1\"\n"
        "run 5\n"
        "fsuipc absent\n"
        "run 20\n"
        "expect timer FS2KMAIN 60 running\n");
    EXPECT_TRUE(failures.empty());
}

TEST(FsuipcWalk, AnswersThatDoNotMatchTheQueueAreNotCopied) {
    // One read of 4 bytes queued under handle 1, then the end word.
    std::vector<std::uint8_t> block(64, 0);
    // Stores a 32-bit word in host byte order at a byte offset of the hand-built block.
    auto put = [&](std::size_t at, std::uint32_t v) { std::memcpy(block.data() + at, &v, 4); };
    std::uint32_t dest = 0;
    const FsuipcDestination destinations[1] = {{&dest, 4}};
    // Word 0 stays zero. used = 24 covers word 0, the 16-byte read header and the 4 answer bytes.
    put(4, 1);
    put(8, 0x0B20);
    put(12, 4);
    // Handle 1 is the 1-based place of the only entry in `destinations`.
    put(16, 1);
    put(20, 0xDEADBEEF);
    EXPECT_EQ(fsuipc_walk_answers(block.data(), 24, destinations, 1), 1u);
    EXPECT_EQ(dest, 0xDEADBEEFu);

    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
    } corruptions[] = {
        {"size grown past the destination", 12, 8},
        {"size past the block", 12, 0xFFFFFFF0},
        {"handle never queued", 16, 2},
        {"unknown request kind", 4, 3},
    };
    for (const auto& c : corruptions) {
        dest = 0;
        // The block is restored after each corruption so the cases do not compound. Each one must
        // end the walk with nothing copied.
        std::vector<std::uint8_t> saved = block;
        put(c.at, c.value);
        EXPECT_EQ(fsuipc_walk_answers(block.data(), 24, destinations, 1), 0u) << c.what;
        EXPECT_EQ(dest, 0u) << c.what;
        block = saved;
    }
    // A zero handle or a zero size is skipped, not copied.
    put(16, 0);
    // Handle 0 means no destination, so the request is passed over and the count stays 0.
    EXPECT_EQ(fsuipc_walk_answers(block.data(), 24, destinations, 1), 0u);
}

}  // namespace
}  // namespace qz730
