#include "host/image/pool/encode_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace flyover {
namespace {

using namespace std::chrono_literals;

// Jobs that take random times come back in the order they were queued, and
// never more than `depth` per worker are held at once.
TEST(EncodePool, DeliversInOrderWithBoundedQueue) {
  for (unsigned jobs : {1u, 2u, 3u, 8u}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    constexpr unsigned kDepth = 2;
    constexpr int kCount = 300;
    std::vector<int> delivered;
    int held = 0, most_held = 0;
    std::atomic<int> off_thread{0};
    const std::thread::id caller = std::this_thread::get_id();
    std::mt19937 rng(jobs);
    {
      EncodePool pool(jobs, kDepth);
      EXPECT_EQ(pool.jobs(), jobs > 1 ? jobs : 0u);
      for (int i = 0; i < kCount; ++i) {
        const auto pause = std::chrono::microseconds(rng() % 200);
        ++held;
        most_held = std::max(most_held, held);
        pool.submit(
            [pause, caller, &off_thread] {
              if (std::this_thread::get_id() != caller) ++off_thread;
              std::this_thread::sleep_for(pause);
            },
            [i, &delivered, &held] {
              delivered.push_back(i);
              --held;
              return true;
            });
        // One thread: each job is done before submit returns.
        if (jobs == 1) {
          EXPECT_EQ(held, 0);
        }
      }
      EXPECT_TRUE(pool.finish());
      EXPECT_EQ(held, 0);
    }
    ASSERT_EQ(delivered.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(delivered[static_cast<size_t>(i)], i);
    // Counted as submitted just before submit(), so one over the bound.
    EXPECT_LE(most_held, static_cast<int>(std::max(jobs, 1u) * kDepth) + 1);
    EXPECT_EQ(off_thread.load(), jobs > 1 ? kCount : 0);
  }
}

// A caller whose results are large holds the pool to fewer jobs than its
// depth: after deliver_until(n) at most n are undelivered, still in order.
TEST(EncodePool, DeliverUntilLeavesAtMostThatMany) {
  for (size_t left : {size_t{0}, size_t{1}, size_t{3}}) {
    SCOPED_TRACE(std::to_string(left) + " left");
    std::vector<int> delivered;
    EncodePool pool(4, 4);
    for (int i = 0; i < 60; ++i) {
      pool.deliver_until(left);
      EXPECT_LE(static_cast<size_t>(i) - delivered.size(), left);
      pool.submit([] { std::this_thread::sleep_for(100us); },
                  [i, &delivered] {
                    delivered.push_back(i);
                    return true;
                  });
    }
    EXPECT_TRUE(pool.finish());
    ASSERT_EQ(delivered.size(), 60u);
    for (int i = 0; i < 60; ++i) EXPECT_EQ(delivered[static_cast<size_t>(i)], i);
  }
}

// N jobs really run at once: each waits until all N have started.
TEST(EncodePool, RunsAsManyJobsAtOnceAsWorkers) {
  constexpr unsigned kJobs = 4;
  std::mutex m;
  std::condition_variable cv;
  unsigned started = 0;
  std::atomic<unsigned> met{0};
  EncodePool pool(kJobs, 1);
  for (unsigned i = 0; i < kJobs; ++i) {
    pool.submit(
        [&] {
          std::unique_lock lock(m);
          ++started;
          cv.notify_all();
          if (cv.wait_for(lock, 20s, [&] { return started == kJobs; })) ++met;
        },
        [] { return true; });
  }
  EXPECT_TRUE(pool.finish());
  EXPECT_EQ(met.load(), kJobs);
}

// A delivery that fails stops the pool: nothing queued later is delivered,
// even what was already encoded, and later jobs are dropped.
TEST(EncodePool, AFailedDeliveryStopsEverythingAfterIt) {
  for (unsigned jobs : {1u, 3u}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    std::vector<int> delivered;
    std::atomic<int> encoded_after_stop{0};
    EncodePool pool(jobs);
    for (int i = 0; i < 40; ++i) {
      const bool stopped = pool.stopped();
      pool.submit(
          [stopped, &encoded_after_stop] {
            if (stopped) ++encoded_after_stop;
          },
          [i, &delivered] {
            delivered.push_back(i);
            return i != 5;
          });
    }
    EXPECT_FALSE(pool.finish());
    EXPECT_TRUE(pool.stopped());
    EXPECT_EQ(delivered, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(encoded_after_stop.load(), 0);
  }
}

// Ending with jobs queued and running neither hangs nor delivers them: the
// running ones finish, the rest are dropped.
TEST(EncodePool, DestroyingDropsWhatIsUndelivered) {
  std::atomic<int> started{0}, delivered{0};
  std::optional<EncodePool> pool;
  pool.emplace(2, 8);
  for (int i = 0; i < 16; ++i)
    pool->submit(
        [&] {
          ++started;
          std::this_thread::sleep_for(50ms);
        },
        [&] {
          ++delivered;
          return true;
        });
  for (int i = 0; i < 2000 && started < 2; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(started.load(), 2);
  const auto begin = std::chrono::steady_clock::now();
  pool.reset();
  const auto took = std::chrono::steady_clock::now() - begin;
  // All 16 on 2 workers would take 400 ms.
  EXPECT_LT(took, 300ms);
  EXPECT_EQ(started.load(), 2);
  EXPECT_EQ(delivered.load(), 0);
}

}  // namespace
}  // namespace flyover
