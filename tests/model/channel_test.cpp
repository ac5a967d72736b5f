/*
 * Runs takeAvailable, the channel and the one-value cell from a single thread and across several,
 * checking what is handed over, in what order, and which calls block. A call that should block
 * runs under std::async, and its future still being unready after 20ms is taken as the sign of
 * waiting. The test then releases the call with a write, put or take and allows it up to kBound to
 * end, so a slow machine has ample time.
 */
#include "model/channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace model {
namespace {

using namespace std::chrono_literals;
using Ints = std::vector<int>;

constexpr auto kBound = 5s;  // upper bound on every wait that must end

class TakeAvailableTest : public ::testing::Test {
 protected:
  // Reads until tryRead comes back empty, so it both collects the leftovers and resets the channel
  // that the rows share.
  Ints drain() {
    Ints rest;
    while (auto v = channel.tryRead()) rest.push_back(*v);
    return rest;
  }
  Channel<int> channel;
};

TEST_F(TakeAvailableTest, WithItemsWaiting) {
  struct Case {
    const char* name;
    bool block;
    int limit;
    Ints taken;
    Ints left;
  };
  // A limit of 0 takes nothing and returns even with block on, while -1 lifts the limit and takes
  // all three items.
  const Case cases[] = {
      {"limit 5, block off", false, 5, {1, 2, 3}, {}},
      {"limit 2, block off", false, 2, {1, 2}, {3}},
      {"limit 1, block on", true, 1, {1}, {2, 3}},
      {"limit 3, block on", true, 3, {1, 2, 3}, {}},
      {"limit 0, block off", false, 0, {}, {1, 2, 3}},
      {"limit 0, block on", true, 0, {}, {1, 2, 3}},
      {"negative limit, block off", false, -1, {1, 2, 3}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drain();
    for (int i = 1; i <= 3; ++i) channel.write(i);
    EXPECT_EQ(takeAvailable(channel, c.block, c.limit), c.taken);
    EXPECT_EQ(drain(), c.left);
  }
}

TEST(TakeAvailableEmptyTest, BlockOffReturnsAtOnce) {
  Channel<int> channel;
  EXPECT_TRUE(takeAvailable(channel, false, 5).empty());
  EXPECT_TRUE(channel.isEmpty());
}

TEST(TakeAvailableEmptyTest, BlockOnWaitsForAWriter) {
  Channel<int> channel;
  auto taken = std::async(std::launch::async, [&] { return takeAvailable(channel, true, 1); });
  EXPECT_EQ(taken.wait_for(20ms), std::future_status::timeout);
  std::thread writer([&] { channel.write(42); });
  writer.join();
  if (taken.wait_for(kBound) != std::future_status::ready) {
    // A future from std::async waits for its task when destroyed, so leaving here with the reader
    // still blocked would hang the test.
    channel.write(0);  // let the reader end so the test can stop
    FAIL() << "takeAvailable did not return after a write";
  }
  EXPECT_EQ(taken.get(), Ints{42});
}

TEST(ChannelTest, ManyWritersKeepTheirOrder) {
  constexpr int kWriters = 4;
  constexpr int kEach = 2000;
  Channel<std::pair<int, int>> channel;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) channel.write({w, i});
    });
  }
  std::vector<int> next(kWriters, 0);
  // Exactly 4 * 2000 = 8000 blocking reads match the writes. The writers may interleave, but the
  // numbers from each one must arrive as 0, 1, 2 and so on.
  for (int n = 0; n < kWriters * kEach; ++n) {
    auto [w, i] = channel.read();
    ASSERT_EQ(i, next[std::size_t(w)]) << "writer " << w;
    ++next[std::size_t(w)];
  }
  for (auto& t : writers) t.join();
  EXPECT_TRUE(channel.isEmpty());
}

TEST(SyncCellTest, PutWaitsWhileFullAndTakeEmpties) {
  SyncCell<int> cell;
  cell.put(1);
  // read leaves the value in the cell, so the put below still finds it full.
  EXPECT_EQ(cell.read(), 1);
  auto second = std::async(std::launch::async, [&] { cell.put(2); });
  EXPECT_EQ(second.wait_for(20ms), std::future_status::timeout);
  EXPECT_EQ(cell.take(), 1);
  ASSERT_EQ(second.wait_for(kBound), std::future_status::ready);
  EXPECT_EQ(cell.take(), 2);

  auto taken = std::async(std::launch::async, [&] { return cell.take(); });
  EXPECT_EQ(taken.wait_for(20ms), std::future_status::timeout);
  cell.put(3);
  ASSERT_EQ(taken.wait_for(kBound), std::future_status::ready);
  EXPECT_EQ(taken.get(), 3);
}

}  // namespace
}  // namespace model
