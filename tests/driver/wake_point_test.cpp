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
    // A change made while the waiter sleeps (a minute at most) wakes it: long before the minute
    // is out, which is what tells a wake from a wait that ran its course.
    std::thread changer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        word = 2;
        point.Wake(word);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(point.Wait_Briefly(
        word, 0, [](int value) { return value == 2; }, 60'000'000'000L));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    changer.join();
}

}  // namespace
