#include "host/image/pool/encode_pool.h"

#include "host/platform/platform.h"

namespace flyover {

EncodePool::EncodePool(unsigned jobs, unsigned depth)
    : capacity_(static_cast<size_t>(jobs > 1 ? jobs : 1) * (depth > 0 ? depth : 1)) {
  if (jobs <= 1) return;
  // Workers take no signals: an interrupt or a broken pipe reaches the main
  // thread, which owns the files.
  const platform::SignalsToOtherThreads held;
  workers_.reserve(jobs);
  for (unsigned i = 0; i < jobs; ++i) workers_.emplace_back([this] { work(); });
}

EncodePool::~EncodePool() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    todo_.clear();
  }
  work_ready_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void EncodePool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [this] { return quit_ || !todo_.empty(); });
    if (quit_) return;
    const std::shared_ptr<Job> job = std::move(todo_.front());
    todo_.pop_front();
    // Encoding runs unlocked; the worker's own pointer keeps the job alive if order_ is cleared
    // meanwhile.
    lock.unlock();
    job->encode();
    lock.lock();
    job->done = true;
    job_done_.notify_one();
  }
}

void EncodePool::deliver_ready(size_t keep) {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      if (order_.empty()) return;
      if (order_.size() > keep)
        job_done_.wait(lock, [this] { return order_.front()->done; });
      else if (!order_.front()->done)
        return;
      job = std::move(order_.front());
      order_.pop_front();
    }
    // Called without the lock, so a slow delivery doesn't hold up the workers.
    if (!job->deliver()) {
      stopped_ = true;
      std::lock_guard lock(mutex_);
      order_.clear();
      todo_.clear();
      return;
    }
  }
}

void EncodePool::submit(Encode encode, Deliver deliver) {
  if (stopped_) return;
  if (workers_.empty()) {
    encode();
    if (!deliver()) stopped_ = true;
    return;
  }
  // Makes room for one more: with 2 workers and depth 4 it waits only when 8 jobs are undelivered.
  deliver_ready(capacity_ - 1);
  if (stopped_) return;
  auto job = std::make_shared<Job>();
  job->encode = std::move(encode);
  job->deliver = std::move(deliver);
  {
    std::lock_guard lock(mutex_);
    order_.push_back(job);
    todo_.push_back(std::move(job));
  }
  work_ready_.notify_one();
}

void EncodePool::deliver_until(size_t left) {
  if (!stopped_) deliver_ready(left);
}

bool EncodePool::finish() {
  deliver_ready(0);
  return !stopped_;
}

}  // namespace flyover
