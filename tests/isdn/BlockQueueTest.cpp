/*
 * Checks CBlockQueue, a queue of length and Block pairs handed between threads. Put drops entries
 * whose length is zero or less or whose block is null. Get takes the oldest entry, returns its
 * length and hands over its block. When its time-out passes with nothing queued, Get returns -1;
 * once Clear has stopped the queue it returns 0, even if it was already waiting. Destroying the
 * queue releases a waiting Get the same way.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "isdn/BlockQueue.h"

namespace {

using isdn::Block;
using isdn::CBlockQueue;

// Only the first byte is set, as a tag that tells which Put a block came from; the rest of the
// block stays uninitialised.
Block MakeBlock(uint8_t tag, size_t size = 4) {
    Block block(new uint8_t[size]);
    block[0] = tag;
    return block;
}

TEST(BlockQueue, EntriesLeaveInOrderAndQueuedOnesDoNotWait) {
    CBlockQueue queue;
    queue.Put(3, MakeBlock(0xA1));
    queue.Put(7, MakeBlock(0xB2));

    Block first;
    Block second;
    EXPECT_EQ(queue.Get(platform::INFINITE, first), 3);
    // The second entry is taken without another Put: a zero time-out suffices.
    EXPECT_EQ(queue.Get(0, second), 7);
    EXPECT_EQ(first[0], 0xA1);
    EXPECT_EQ(second[0], 0xB2);
}

TEST(BlockQueue, EmptyOrNullEntriesAreIgnored) {
    CBlockQueue queue;
    queue.Put(0, MakeBlock(1));
    queue.Put(-5, MakeBlock(2));
    queue.Put(4, nullptr);
    Block block;
    // All three Puts are dropped, so the wait runs its full 20 ms, Get reports -1 and the block
    // stays null.
    EXPECT_EQ(queue.Get(20, block), -1);
    EXPECT_EQ(block, nullptr);
}

TEST(BlockQueue, TimeOutOnAnEmptyQueue) {
    CBlockQueue queue;
    Block block;
    EXPECT_EQ(queue.Get(30, block), -1);
    // A later Put is still delivered after a time-out.
    queue.Put(2, MakeBlock(9));
    EXPECT_EQ(queue.Get(0, block), 2);
}

TEST(BlockQueue, StopFromAnotherThreadReleasesTheConsumer) {
    CBlockQueue queue;
    auto consumer = std::async(std::launch::async, [&queue] {
        Block block;
        return queue.Get(platform::INFINITE, block);
    });
    // Whether the consumer is already waiting or not, it must see the stop.
    queue.Clear();
    ASSERT_EQ(consumer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(consumer.get(), 0);
}

TEST(BlockQueue, DestructionReleasesAWaitingConsumer) {
    auto queue = std::make_unique<CBlockQueue>();
    CBlockQueue* const shared = queue.get();
    std::promise<void> inside;
    // The hook fulfils the promise once the consumer is inside Get, so the destruction below meets
    // a waiting consumer rather than one yet to arrive.
    queue->SetEnteredHook([&inside] { inside.set_value(); });
    auto consumer = std::async(std::launch::async, [shared] {
        Block block;
        return shared->Get(platform::INFINITE, block);
    });
    // The consumer is inside Get before the queue goes.
    ASSERT_EQ(inside.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // The destructor clears the queue and waits for the consumer to leave.
    auto destroyer = std::async(std::launch::async, [&queue] { queue.reset(); });
    // reset runs on a thread of its own, so a destructor stuck waiting fails these bounded waits
    // instead of hanging the test.
    ASSERT_EQ(consumer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(consumer.get(), 0);
    ASSERT_EQ(destroyer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

TEST(BlockQueue, ClearDiscardsQueuedEntries) {
    CBlockQueue queue;
    queue.Put(1, MakeBlock(1));
    queue.Put(1, MakeBlock(2));
    queue.Clear();
    Block block;
    EXPECT_EQ(queue.Get(0, block), 0);
    EXPECT_EQ(block, nullptr);
}

TEST(BlockQueue, ProducersOnManyThreadsLoseNothing) {
    CBlockQueue queue;
    constexpr int kProducers = 4;
    constexpr int kEach = 500;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&queue, p] {
            for (int i = 0; i < kEach; ++i) queue.Put(p + 1, MakeBlock(static_cast<uint8_t>(p)));
        });
    }
    int taken = 0;
    Block block;
    while (taken < kProducers * kEach && queue.Get(20000, block) > 0) ++taken;
    for (auto& producer : producers) producer.join();
    EXPECT_EQ(taken, kProducers * kEach);
    EXPECT_EQ(queue.Get(0, block), -1);
}

}  // namespace
