// Encodes recorded frames on worker threads while the loop runs on, and
// hands the results back in the order they were queued, so that files are
// written in pass order and come out as they would from one thread.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace flyover {

class EncodePool {
 public:
  // `encode` runs on a worker and must touch only what it owns; `deliver`
  // runs on the thread that queued it, after every job queued before it has
  // been delivered. A delivery that returns false stops the pool: nothing
  // queued after it is delivered.
  using Encode = std::function<void()>;
  using Deliver = std::function<bool()>;

  // `jobs` worker threads; with 1 (or 0) there are none and submit() encodes
  // and delivers at once. At most `depth` jobs per worker are queued or
  // finished but not yet delivered, which bounds the memory held.
  explicit EncodePool(unsigned jobs, unsigned depth = 4);
  EncodePool(const EncodePool&) = delete;
  EncodePool& operator=(const EncodePool&) = delete;
  // Stops the workers; what was not delivered is dropped.
  ~EncodePool();

  // Queues a job, first delivering what has finished; waits (delivering) while
  // the queue is full. Once stopped, drops the job.
  void submit(Encode encode, Deliver deliver);
  // Delivers in order, waiting, until at most `left` jobs are queued or
  // undelivered: for a caller whose results are much larger than its jobs.
  void deliver_until(size_t left);
  // Delivers everything queued; false if the pool has stopped.
  bool finish();
  bool stopped() const { return stopped_; }
  unsigned jobs() const { return static_cast<unsigned>(workers_.size()); }

 private:
  struct Job {
    Encode encode;
    Deliver deliver;
    bool done = false;
  };
  void work();
  // Delivers jobs in order, waiting for each until at most `keep` are left,
  // then the ones already finished.
  void deliver_ready(size_t keep);

  std::vector<std::thread> workers_;
  size_t capacity_;
  bool stopped_ = false;

  std::mutex mutex_;
  std::condition_variable work_ready_, job_done_;
  std::deque<std::shared_ptr<Job>> order_;  // not yet delivered, as queued
  std::deque<std::shared_ptr<Job>> todo_;   // not yet taken by a worker
  bool quit_ = false;
};

}  // namespace flyover
