// The place where the render loop and the tracing threads wait for each other: a waiter returns
// once the word it waits on says so, however late the change comes and whether or not it went to
// sleep first, and a brief wait gives up when no change comes.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "driver/wake_point.h"

namespace {

// Two threads hand a count back and forth a thousand times through two words, each waiting for
// the other's store, with and without spinning first: a lost wake would hang the test.
TEST(Wake_Point_Threads, EveryChangeReachesItsWaiter) {
    for (int spins : {0, 50}) {
        Wake_Point point;
        std::atomic<int> ping{0}, pong{0};
        constexpr int ROUNDS = 1000;
        std::thread other([&] {
            for (int i = 1; i <= ROUNDS; ++i) {
                point.Wait(ping, spins, [&](int value) { return value == i; });
                pong = i;
                point.Wake(pong);
            }
        });
        for (int i = 1; i <= ROUNDS; ++i) {
            ping = i;
            point.Wake(ping);
            point.Wait(pong, spins, [&](int value) { return value == i; });
        }
        other.join();
        EXPECT_EQ(pong.load(), ROUNDS) << spins;
    }
}

// A brief wait returns false when the word does not change, and true when it is already, or
// becomes, what the waiter waits for.
TEST(Wake_Point_Threads, ABriefWaitGivesUpOrSeesTheChange) {
    Wake_Point point;
    std::atomic<int> word{0};
    EXPECT_FALSE(point.Wait_Briefly(
        word, 10, [](int value) { return value == 1; }, 1000000));
    word = 1;
    EXPECT_TRUE(point.Wait_Briefly(
        word, 0, [](int value) { return value == 1; }, 1000000));
    // A change made while the waiter sleeps wakes it. The waiter would sleep for a day without
    // the wake, so the test ends only if the wake reaches it (a lost wake hangs it, and the
    // suite's timeout reports that).
    std::thread changer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        word = 2;
        point.Wake(word);
    });
    EXPECT_TRUE(point.Wait_Briefly(
        word, 0, [](int value) { return value == 2; }, 86'400'000'000'000L));
    changer.join();
}

}  // namespace
