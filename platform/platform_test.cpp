// The operating-system stand-ins: files, window timers on the simulated clock, windows and modules.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/platform.h"
#include "sim/testing/fixture.h"

namespace platform {
namespace {

using sim::testing::HostTest;

// Each path in the loop must fail and leave data null: a missing file, an empty file, a folder, a
// FIFO and the empty path. unmap_file must then accept null and an already unmapped file without
// harm.
TEST_F(HostTest, MapFileTakesOnlyRegularFilesWithContent) {
    write_file("Sound/qz730/click2.wav", "RIFF");
    write_file("empty.wav", "");
    // Opening a FIFO with no writer would block, so map_file has to refuse it by type before it
    // opens anything.
    ASSERT_EQ(::mkfifo((workdir / "pipe").c_str(), 0600), 0);
    MappedFile file;
    ASSERT_TRUE(map_file(".\\Sound\\qz730\\click2.wav", &file));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data), file.size), "RIFF");
    unmap_file(&file);
    EXPECT_EQ(file.data, nullptr);
    for (const char* path : {"missing.wav", "empty.wav", "Sound", "pipe", ""}) {
        EXPECT_FALSE(map_file(path, &file)) << path;
        EXPECT_EQ(file.data, nullptr) << path;
    }
    unmap_file(nullptr);
    unmap_file(&file);
}

// Shared by both tick procedures; each test sets it to 0 before it counts.
int g_fired = 0;
void count_tick(Window*, std::uint32_t message, std::uintptr_t id, std::uint32_t) {
    EXPECT_EQ(message, kTimerMessage);
    EXPECT_EQ(id, 7u);
    ++g_fired;
}
// Kills its own timer from inside its tick, so advance_clock must cope with the timer vanishing
// while it is firing.
void kill_self(Window* window, std::uint32_t, std::uintptr_t id, std::uint32_t) {
    ++g_fired;
    kill_timer(window, id);
}

TEST_F(HostTest, TimersFireOnTheirPeriodAndMergeLateTicks) {
    g_fired = 0;
    Window* w = find_window("FS2KMAIN");
    EXPECT_EQ(set_timer(w, 7, 55, &count_tick), 7u);
    // A 55 ms period over 550 ms falls due at 55, 110, …, 550, which is ten ticks.
    advance_clock(now_ms() + 550);
    EXPECT_EQ(g_fired, 10);
    // Restarting keeps one timer.
    set_timer(w, 7, 55, &count_tick);
    EXPECT_EQ(timer_count(), 1u);
    EXPECT_EQ(kill_timer(w, 7), 1);
    EXPECT_EQ(kill_timer(w, 7), 0);
    // A null handle names no window, so set_timer returns 0.
    EXPECT_EQ(set_timer(nullptr, 7, 55, &count_tick), 0u);
    // A timer that stops itself from its own tick fires once.
    g_fired = 0;
    set_timer(w, 9, 55, &kill_self);
    // Left running, 1000 ms would give 18 ticks. The first tick kills the timer, so only one
    // fires.
    advance_clock(now_ms() + 1000);
    EXPECT_EQ(g_fired, 1);
    EXPECT_FALSE(timer_exists(w, 9));
}

TEST_F(HostTest, TimersDieWithTheirWindow) {
    Window* w = create_window("TESTWINDOW", nullptr, nullptr);
    set_timer(w, 1, 100, &count_tick);
    // The class is looked up in lower case here and still found, so the test expects class names
    // to match without regard to case.
    EXPECT_EQ(find_window("testwindow"), w);
    destroy_window(w);
    EXPECT_EQ(find_window("TESTWINDOW"), nullptr);
    EXPECT_EQ(timer_count(), 0u);
    // Destroying the window took its timer with it; a null handle gets 0 from send_message.
    EXPECT_EQ(send_message(nullptr, 1, 2, 3), 0);
}

TEST(NativePath, BackslashesBecomeSlashes) {
    EXPECT_EQ(native_path(".\\Sound\\qz730\\click2.wav"), "./Sound/qz730/click2.wav");
    EXPECT_EQ(native_path("Sound\\ZUVO_Boeing_2500ft.wav"), "Sound/ZUVO_Boeing_2500ft.wav");
    EXPECT_EQ(native_path("qz730data.ins"), "qz730data.ins");
}

TEST_F(HostTest, AHandleOfADestroyedWindowIsRefusedEverywhere) {
    // Static because the lambda must convert to a plain function pointer and so cannot capture.
    static int calls = 0;
    calls = 0;
    Window* window = create_window("GONE", [](Window*, std::uint32_t, std::uintptr_t, std::intptr_t, void*) -> std::intptr_t {
        ++calls;
        return 1;
    }, nullptr);
    ASSERT_EQ(send_message(window, 1, 0, 0), 1);
    ASSERT_EQ(set_timer(window, 3, 55, nullptr), 3u);
    destroy_window(window);
    EXPECT_FALSE(window_exists(window));
    EXPECT_EQ(find_window("GONE"), nullptr);
    EXPECT_EQ(send_message(window, 1, 0, 0), 0);
    EXPECT_EQ(set_timer(window, 3, 55, nullptr), 0u);
    EXPECT_FALSE(timer_exists(window, 3));
    EXPECT_EQ(kill_timer(window, 3), 0);
    EXPECT_EQ(window_class(window), "");
    // A dead handle is refused here too, so no window has the focus.
    set_active_window(window);
    EXPECT_EQ(active_window(), nullptr);
    destroy_window(window);  // twice is harmless
    // A window created afterwards gets a handle of its own.
    Window* next = create_window("GONE", nullptr, nullptr);
    EXPECT_NE(next, window);
    EXPECT_TRUE(window_exists(next));
    // Only the first send_message reached the procedure; the one after destroy_window did not.
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace platform
