/*
 * Pins down how a growable list of untyped pointers handles bounds, order, growth and release. The
 * tests fill it with addresses from one static array, then check count, capacity and contents by
 * pointer identity. The last test covers the shared device list, which has to stay one object
 * however often its creation is requested.
 */
#include "device/ConnectedDevices.h"
#include "device/PointerList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Only the addresses matter, the values are not read. Item(99) is the highest one used, so the
// array cannot be shorter.
int g_items[100];
void* Item(int n) { return &g_items[n]; }

// Stops at m_count, not at the capacity, so spare slots of the block stay out of the comparison.
std::vector<void*> Contents(const PointerList& list) {
    std::vector<void*> out;
    for (int32_t i = 0; i < list.m_count; ++i) out.push_back(list.Get(i));
    return out;
}

TEST(PointerList, OutOfRangeIndexesReadNullAndChangeNothing) {
    PointerList list;
    EXPECT_EQ(list.Get(0), nullptr);
    list.RemoveAt(0);  // no block yet
    list.Add(Item(0));
    list.Add(Item(1));
    // With two elements stored, 2 is past the end yet inside the 32-slot block, so the check has
    // to use the count.
    for (int32_t bad : {-1, 2, 1000}) {
        EXPECT_EQ(list.Get(bad), nullptr) << bad;
        list.Set(bad, Item(9));
        list.RemoveAt(bad);
    }
    // Inserting has no slot below 0 or above the count.
    EXPECT_EQ(list.Insert(Item(9), -1), nullptr);
    // Inserting at 2 would append here; 3 is the first position refused.
    EXPECT_EQ(list.Insert(Item(9), 3), nullptr);
    EXPECT_EQ(Contents(list), (std::vector<void*>{Item(0), Item(1)}));
}

TEST(PointerList, GrowsAndShrinksInStepsOf32) {
    PointerList list;
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_EQ(list.Add(Item(0)), Item(0));
    EXPECT_EQ(list.Capacity(), 32);
    for (int n = 1; n < 32; ++n) list.Add(Item(n));
    EXPECT_EQ(list.Capacity(), 32);
    list.Add(Item(32));
    EXPECT_EQ(list.m_count, 33);
    EXPECT_EQ(list.Capacity(), 64);
    // Going from 33 to 32 elements gives up the second step of 32 at once, and Item(32) moves from
    // slot 32 to 31.
    list.RemoveAt(5);
    EXPECT_EQ(list.m_count, 32);
    EXPECT_EQ(list.Capacity(), 32);
    EXPECT_EQ(list.Get(5), Item(6));
    EXPECT_EQ(list.Get(31), Item(32));
}

TEST(PointerList, RemovalKeepsTheOrderOfTheRest) {
    PointerList list;
    list.Add(Item(0));
    list.Add(Item(1));
    list.Add(Item(2));
    list.RemoveAt(0);
    EXPECT_EQ(Contents(list), (std::vector<void*>{Item(1), Item(2)}));
    list.Add(Item(3));
    list.RemoveAt(1);
    EXPECT_EQ(Contents(list), (std::vector<void*>{Item(1), Item(3)}));
}

TEST(PointerList, EmptiedListKeepsItsBlockAndIsUsedAgain) {
    PointerList list;
    list.Add(Item(0));
    list.RemoveAt(0);
    EXPECT_EQ(list.m_count, 0);
    // Unlike Free, removing the last element leaves the block allocated.
    EXPECT_NE(list.m_items, nullptr);
    EXPECT_EQ(list.Capacity(), 32);
    list.Add(Item(7));
    EXPECT_EQ(Contents(list), (std::vector<void*>{Item(7)}));
}

TEST(PointerList, InsertMovesTheLaterElementsUp) {
    PointerList list;
    // Fills the block exactly, so the insert at 0 has to grow it and shift all 32 elements.
    for (int n = 0; n < 32; ++n) list.Add(Item(n));
    EXPECT_EQ(list.Insert(Item(99), 0), Item(99));
    EXPECT_EQ(list.m_count, 33);
    EXPECT_EQ(list.Capacity(), 64);
    EXPECT_EQ(list.Get(0), Item(99));
    for (int n = 0; n < 32; ++n) EXPECT_EQ(list.Get(n + 1), Item(n));
    list.Insert(Item(98), list.m_count);  // the count appends
    EXPECT_EQ(list.Get(33), Item(98));
    list.Insert(Item(97), 10);
    EXPECT_EQ(list.Get(10), Item(97));
    // The insert at 0 had put Item(9) in slot 10; this one pushes it to 11.
    EXPECT_EQ(list.Get(11), Item(9));
    list.Set(10, Item(96));
    EXPECT_EQ(list.Get(10), Item(96));
}

TEST(PointerList, FreeLeavesAnEmptyList) {
    PointerList list;
    list.Add(Item(0));
    list.Free();
    EXPECT_EQ(list.m_count, 0);
    EXPECT_EQ(list.m_items, nullptr);
    list.Free();  // twice is harmless
    list.Add(Item(1));
    EXPECT_EQ(list.Get(0), Item(1));
}

TEST(ConnectedDevices, CreatedOnceAndKept) {
    PointerList* first = CreateConnectedDevices();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CreateConnectedDevices(), first);
    EXPECT_EQ(ConnectedDevices, first);
}

}  // namespace
