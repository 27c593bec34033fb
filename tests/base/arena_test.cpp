// The record arena: every record gets room of its own, aligned for its type, that no other
// record shares; the records that own something are destroyed with the arena, newest first; a
// large request neither wastes the block being filled nor is refused; and the room a scene of
// many small records takes is close to what the records themselves need.

#include "base/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Noting {
    explicit Noting(std::vector<int>& order, int number) : order_(order), number_(number) {}
    ~Noting() { order_.push_back(number_); }
    std::vector<int>& order_;
    int number_;
};

}  // namespace

TEST(Arena, RecordsOfEverySizeGetAlignedRoomOfTheirOwn) {
    // Sizes that end on every remainder of the alignment, and sizes past a block's quarter.
    const size_t sizes[] = {1, 3, 8, 13, 16, 24, 40, 104, 136, 1000, 5000, 70000, 300000, 7};
    const size_t alignments[] = {1, 2, 4, 8, 16};
    Record_Arena arena;
    struct Room {
        unsigned char* At;
        size_t Size;
        unsigned char Mark;
    };
    std::vector<Room> rooms;
    unsigned char mark = 1;
    for (int round = 0; round < 20; ++round)
        for (size_t size : sizes)
            for (size_t alignment : alignments) {
                auto* at = static_cast<unsigned char*>(arena.Allocate(size, alignment));
                ASSERT_NE(at, nullptr);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(at) % alignment, 0u) << size;
                std::memset(at, mark, size);
                rooms.push_back({at, size, mark});
                mark = static_cast<unsigned char>(mark % 250 + 1);
            }
    // Had two rooms overlapped, the later marks would show in the earlier room.
    for (const Room& room : rooms)
        for (size_t i = 0; i < room.Size; ++i) ASSERT_EQ(room.At[i], room.Mark);
}

TEST(Arena, RecordsThatOwnSomethingAreDestroyedNewestFirst) {
    std::vector<int> order;
    {
        Record_Arena arena;
        for (int i = 0; i < 5; ++i) ASSERT_NE(arena.Make<Noting>(order, i), nullptr);
        std::string* text = arena.Make<std::string>(200, 'x');  // owns memory of its own
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->size(), 200u);
        // Plain records are not noted at all.
        double* number = arena.Make<double>(2.5);
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(*number, 2.5);
        EXPECT_EQ(arena.Size(), 6u);
        EXPECT_TRUE(order.empty());
    }
    EXPECT_EQ(order, (std::vector<int>{4, 3, 2, 1, 0}));
}

TEST(Arena, ArraysAreValueInitialisedAndTooLargeOnesRefused) {
    Record_Arena arena;
    double* numbers = arena.Make_Array<double>(1000);
    ASSERT_NE(numbers, nullptr);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(numbers[i], 0.0);
    EXPECT_EQ(arena.Make_Array<double>(SIZE_MAX / 4), nullptr);
    EXPECT_EQ(arena.Allocate(SIZE_MAX - 8, 8), nullptr);
    // The arena still serves after a refusal.
    EXPECT_NE(arena.Make<int>(3), nullptr);
}

TEST(Arena, ManySmallRecordsTakeLittleMoreThanThemselves) {
    struct Record {
        double Numbers[13];  // 104 bytes, an object's size
    };
    Record_Arena arena;
    constexpr size_t COUNT = 100000;
    for (size_t i = 0; i < COUNT; ++i) ASSERT_NE(arena.Make<Record>(), nullptr);
    // (Under the address sanitizer each record is followed by its guard.)
    const double needed = COUNT * (sizeof(Record) + Record_Arena::GUARD_BYTES);
    // Blocks double up to a megabyte, so at most one block's worth is unused at the end; a
    // separate allocation for each record would take 16 bytes more apiece, and a list noting
    // each one 16 more again.
    EXPECT_LE(static_cast<double>(arena.Bytes_Held()), needed + 1024 * 1024 + 16 * 1024);
    EXPECT_EQ(arena.Size(), 0u);
}

TEST(Arena, AScopeMakesItsArenaTheCurrentOneUntilItEnds) {
    Record_Arena outer, inner;
    Record_Arena& program = Current_Arena();
    {
        Arena_Scope first(outer);
        EXPECT_EQ(&Current_Arena(), &outer);
        {
            Arena_Scope second(inner);
            EXPECT_EQ(&Current_Arena(), &inner);
        }
        EXPECT_EQ(&Current_Arena(), &outer);
    }
    EXPECT_EQ(&Current_Arena(), &program);
}
