// The queue pool: capacities, the heap order with its tie rules, the overwrite of a full queue,
// and the last-in first-out pool with its exhaustion message.

#include "trace/prioq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/fatal_error.h"
#include "tests/support/expect_fatal.h"

namespace {

// Depth plus a tag (kept in Point.x) to tell entries of equal depth apart.
Intersection Entry(double depth, double tag = 0) {
    Intersection hit;
    hit.Depth = depth;
    hit.Point.x = tag;
    return hit;
}

std::vector<double> Drain_Depths(Prioq* queue) {
    std::vector<double> depths;
    while (const Intersection* top = Queue_Top(queue)) {
        depths.push_back(top->Depth);
        Queue_Remove_Top(queue);
    }
    return depths;
}

std::vector<double> Drain_Tags(Prioq* queue) {
    std::vector<double> tags;
    while (const Intersection* top = Queue_Top(queue)) {
        tags.push_back(top->Point.x);
        Queue_Remove_Top(queue);
    }
    return tags;
}

class Queue_Test : public ::testing::Test {
  protected:
    void SetUp() override { Initialise_Queues(pool); }
    Queue_Pool pool;
};

struct Capacity_Case {
    int Size;
    int Capacity;
    int Held;  // entries kept after many insertions
};

class Queue_Capacity : public Queue_Test, public ::testing::WithParamInterface<Capacity_Case> {};

TEST_P(Queue_Capacity, HoldsOneLessThanItsCapacity) {
    const Capacity_Case& c = GetParam();
    Prioq* queue = Get_Queue(pool, c.Size);
    EXPECT_EQ(queue->Capacity, c.Capacity);
    EXPECT_EQ(queue->Count, 0);
    for (int i = 0; i < 40; ++i) Queue_Insert(queue, Entry(100 - i));
    EXPECT_EQ(queue->Count, c.Held);
    Release_Queue(pool, queue);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Queue_Capacity,
                         ::testing::Values(Capacity_Case{128, 31, 30}, Capacity_Case{160, 31, 30},
                                           Capacity_Case{32, 31, 30}, Capacity_Case{31, 31, 30},
                                           Capacity_Case{10, 10, 9}, Capacity_Case{1, 1, 0},
                                           // A negative size holds nothing rather than letting the
                                           // heap run past its storage.
                                           Capacity_Case{-5, 0, 0}));

TEST_F(Queue_Test, ThirtyOneDescendingInsertsKeepThirtyWithTheNearestOnTop) {
    Prioq* queue = Get_Queue(pool, 128);
    for (int depth = 31; depth >= 1; --depth) Queue_Insert(queue, Entry(depth));
    EXPECT_EQ(queue->Count, 30);
    ASSERT_NE(Queue_Top(queue), nullptr);
    EXPECT_EQ(Queue_Top(queue)->Depth, 1);
    std::vector<double> depths = Drain_Depths(queue);
    ASSERT_EQ(depths.size(), 30u);
    for (size_t i = 1; i < depths.size(); ++i) EXPECT_LT(depths[i - 1], depths[i]);
    EXPECT_EQ(queue->Count, 0);
    EXPECT_EQ(Queue_Top(queue), nullptr);
}

// Capacity 10 holds 9. After 1..9 inserted in order each entry sits at the position of its depth;
// a tenth insertion overwrites position 9 (depth 9) and sifts up from there.
TEST_F(Queue_Test, FullQueueOverwritesItsLastPosition) {
    Prioq* queue = Get_Queue(pool, 10);
    for (int depth = 1; depth <= 9; ++depth) Queue_Insert(queue, Entry(depth));
    Queue_Insert(queue, Entry(0.5));
    EXPECT_EQ(Drain_Depths(queue), (std::vector<double>{0.5, 1, 2, 3, 4, 5, 6, 7, 8}));

    for (int depth = 1; depth <= 9; ++depth) Queue_Insert(queue, Entry(depth));
    Queue_Insert(queue, Entry(100));
    EXPECT_EQ(Drain_Depths(queue), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 100}));
}

TEST_F(Queue_Test, OfEqualDepthsTheFirstInsertedIsTheTop) {
    Prioq* queue = Get_Queue(pool, 128);
    Queue_Insert(queue, Entry(2, 1));
    Queue_Insert(queue, Entry(2, 2));
    Queue_Insert(queue, Entry(2, 3));
    ASSERT_NE(Queue_Top(queue), nullptr);
    EXPECT_EQ(Queue_Top(queue)->Point.x, 1);
}

// Worked by hand. Inserting X(1), A(2), B(2), Q(9) gives the heap [X, A, B, Q]. Removing X moves
// Q to the top; its children A and B tie, so the right one (B) rises: [B, A, Q]. Removing B moves
// Q up again, and A (the only child) rises.
TEST_F(Queue_Test, RemovalTakesTheRightChildOnATie) {
    Prioq* queue = Get_Queue(pool, 128);
    Queue_Insert(queue, Entry(1, 'X'));
    Queue_Insert(queue, Entry(2, 'A'));
    Queue_Insert(queue, Entry(2, 'B'));
    Queue_Insert(queue, Entry(9, 'Q'));
    EXPECT_EQ(Drain_Tags(queue), (std::vector<double>{'X', 'B', 'A', 'Q'}));
}

TEST_F(Queue_Test, RemovalOrderIsAscendingDepth) {
    Prioq* queue = Get_Queue(pool, 160);
    for (double depth : {5.0, 3.0, 8.0, 1.0, 9.0, 2.0, 7.0, 4.0, 6.0})
        Queue_Insert(queue, Entry(depth));
    EXPECT_EQ(Drain_Depths(queue), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(Queue_Test, RemovingFromAnEmptyQueueLeavesItEmpty) {
    Prioq* queue = Get_Queue(pool, 128);
    Queue_Remove_Top(queue);
    EXPECT_EQ(queue->Count, 0);
    EXPECT_EQ(Queue_Top(queue), nullptr);
}

TEST_F(Queue_Test, QueuesComeBackLastInFirstOutAndEmptied) {
    Prioq* first = Get_Queue(pool, 128);
    Prioq* second = Get_Queue(pool, 128);
    EXPECT_NE(first, second);
    Queue_Insert(first, Entry(1));
    Release_Queue(pool, second);
    Release_Queue(pool, first);
    Prioq* again = Get_Queue(pool, 128);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->Count, 0);
    EXPECT_EQ(Get_Queue(pool, 128), second);
}

TEST_F(Queue_Test, TheThirtyThirdQueueEndsTheRun) {
    std::vector<Prioq*> taken;
    for (int i = 0; i < 32; ++i) taken.push_back(Get_Queue(pool, 128));
    test_support::Expect_Fatal([&] { Get_Queue(pool, 128); }, "\nOut of prioqs");
    Release_Queue(pool, taken.back());
    EXPECT_EQ(Get_Queue(pool, 128), taken.back());
}

// A trace that fails part way keeps the queues it took; reclaiming gives all 32 back, as many as
// a new pool has, each its own (no queue handed out twice), whatever was left in them emptied.
TEST_F(Queue_Test, ReclaimingGivesEveryQueueBackOnce) {
    for (int i = 0; i < 20; ++i) Queue_Insert(Get_Queue(pool, 128), Entry(i));
    Reclaim_Queues(pool);
    std::vector<Prioq*> taken;
    for (int i = 0; i < 32; ++i) {
        taken.push_back(Get_Queue(pool, 128));
        EXPECT_EQ(taken.back()->Count, 0);
        EXPECT_EQ(Queue_Top(taken.back()), nullptr);
    }
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(std::adjacent_find(taken.begin(), taken.end()), taken.end()) << "a queue twice";
    test_support::Expect_Fatal([&] { Get_Queue(pool, 128); }, "\nOut of prioqs");
}

TEST(Queue_Pool_Test, AnUnbuiltPoolHasNoQueues) {
    Queue_Pool pool;
    EXPECT_THROW(Get_Queue(pool, 128), Fatal_Error);
    // Nor after reclaiming.
    Reclaim_Queues(pool);
    EXPECT_THROW(Get_Queue(pool, 128), Fatal_Error);
}

}  // namespace
