// The picture layer's thread pool. A frame is a dozen phases of a millisecond or less, each handed out in
// pieces: a thread that has run out of pieces looks for the next phase a moment before it sleeps, and a
// caller looks a moment for its last pieces to finish before it sleeps, so that a phase does not begin or
// end with a round of wake-ups. Sleepers are woken in a tree: each woken thread wakes two more while the
// phase wants helpers, so the caller does not pay for every wake-up. The queue's lock is held for a few
// instructions and never across a wake-up: threads that find it held spin, where a sleeping lock would
// hand it on one kernel wake-up after another and a phase's helpers would join it one by one.
#include "Cadrion/picture/PictureNode.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace brisma::picture_detail {

namespace {

using Clock = std::chrono::steady_clock;
// Long enough to cover the gap between two phases of a render (a frame's engine work between its bake
// and its render included), short enough to cost little when idle.
constexpr auto kLookFor = std::chrono::microseconds(250);

// A lock held for a few instructions: a thread that finds it held spins, giving the core away now and then
// in case its holder was preempted.
class SpinLock {
public:
    void lock() {
        for (int i = 1; held_.exchange(true, std::memory_order_acquire); ++i)
            while (held_.load(std::memory_order_relaxed)) {
                if (++i % 256 == 0) std::this_thread::yield();
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
    }
    void unlock() { held_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held_{false};
};

// Busy-waits up to kLookFor for ready(), giving the core away now and then.
template <typename Ready> bool lookFor(Ready ready) {
    const auto until = Clock::now() + kLookFor;
    for (int i = 1;; ++i) {
        if (ready()) return true;
        if (i % 64 == 0) {
            if (Clock::now() > until) return false;
            std::this_thread::yield();
        }
    }
}

} // namespace

// Pieces handed out to the pool. Each piece's writes are published by the count of pieces done (acq_rel),
// so that whoever reads `done == count` with acquire sees all of them.
struct PoolJob {
    const std::function<void(int)>* fn = nullptr; // outlives every piece: the caller waits for them, or
    std::function<void(int)> owned;               // it is this, dropped once the last piece has run
    int count = 0;
    std::atomic<int> next{0}, done{0};

    bool claimedAll() const { return next.load(std::memory_order_relaxed) >= count; }
    bool finished() const { return done.load(std::memory_order_acquire) == count; }

    void work() {
        int ran = 0;
        for (int i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count; ++ran)
            (*fn)(i);
        if (!ran || done.fetch_add(ran, std::memory_order_acq_rel) + ran != count) return;
        // Every piece has run: what they read may go (their results are kept by whoever asked for them).
        owned = nullptr;
        done.notify_all();
    }

    void wait() {
        if (lookFor([this] { return finished(); })) return;
        for (int d; (d = done.load(std::memory_order_acquire)) != count;)
            done.wait(d, std::memory_order_acquire);
    }
};

namespace {

// The cores this process may run on, asked once: every render asks how many workers it may take, and the
// system call behind it showed on a small frame's calling thread.
int cores() {
    static const int n = std::max(1, QThread::idealThreadCount());
    return n;
}

class Pool {
public:
    // Hands job to up to `helpers` pool threads besides the caller.
    void submit(const std::shared_ptr<PoolJob>& job, int helpers) {
        Wakes wakes;
        {
            std::lock_guard lock(m_);
            while (threads_ < std::min(active_.load(), kMostThreads))
                std::thread([this, i = threads_++] { run(i); }).detach();
            queue_.push_back({job, helpers});
            queued_.store(int(queue_.size()), std::memory_order_release);
            wakes = wakeLocked(2);
        }
        wakes.notify();
    }

    void setActive(int n) {
        Wakes wakes;
        {
            std::lock_guard lock(m_);
            active_.store(n);
            wakes = wakeLocked(kMostThreads);
        }
        wakes.notify();
    }

private:
    static constexpr int kMostThreads = 256;

    struct Entry {
        std::shared_ptr<PoolJob> job;
        int helpers;
    };

    // Sleepers whose flags were cleared under the lock, told after it is let go.
    struct Wakes {
        std::vector<std::atomic<int>*> flags;
        void notify() {
            for (std::atomic<int>* flag : flags)
                flag->notify_one();
        }
    };

    void run(int index) {
        for (;;)
            take(index)->work();
    }

    std::shared_ptr<PoolJob> take(int index) {
        auto ready = [&] { return index < active_.load() && queued_.load(std::memory_order_acquire) > 0; };
        for (bool woken = false;; woken = true) {
            if (lookFor(ready)) {
                Wakes wakes;
                std::shared_ptr<PoolJob> job;
                {
                    std::lock_guard lock(m_);
                    job = popLocked();
                    if (job && woken) wakes = wakeLocked(2);
                }
                wakes.notify();
                if (job) return job;
                continue;
            }
            sleep(index);
        }
    }

    // Sleeps until a waker clears this thread's flag (its own, so that no wake-up goes to another).
    void sleep(int index) {
        std::atomic<int>& flag = asleep_[size_t(index)];
        {
            std::lock_guard lock(m_);
            if (index < active_.load() && !queue_.empty()) return;
            flag.store(1, std::memory_order_relaxed);
            sleepers_.push_back(index);
        }
        while (flag.load(std::memory_order_acquire))
            flag.wait(1, std::memory_order_acquire);
    }

    // The oldest job with pieces left, counted once more as helped; null when there is none.
    std::shared_ptr<PoolJob> popLocked() {
        std::shared_ptr<PoolJob> job;
        while (!queue_.empty() && !job) {
            Entry& e = queue_.front();
            if (!e.job->claimedAll()) job = e.job;
            if (!job || --e.helpers <= 0) queue_.pop_front();
        }
        queued_.store(int(queue_.size()), std::memory_order_release);
        return job;
    }

    // Wakes up to `most` sleeping threads that may take work, no more than the queue wants.
    Wakes wakeLocked(int most) {
        Wakes wakes;
        int wanted = 0;
        for (const Entry& e : queue_)
            wanted += e.helpers;
        most = std::min(most, wanted);
        const int active = active_.load();
        for (auto it = sleepers_.begin(); it != sleepers_.end() && most > 0;) {
            if (*it >= active) {
                ++it;
                continue;
            }
            std::atomic<int>& flag = asleep_[size_t(*it)];
            flag.store(0, std::memory_order_release);
            wakes.flags.push_back(&flag);
            it = sleepers_.erase(it);
            --most;
        }
        return wakes;
    }

    SpinLock m_;
    std::deque<Entry> queue_;
    std::atomic<int> queued_{0};
    std::atomic<int> active_{cores()};
    int threads_ = 0;
    std::vector<int> sleepers_;
    std::unique_ptr<std::atomic<int>[]> asleep_{new std::atomic<int>[kMostThreads]{}};
};

Pool& pool() {
    static Pool* p = new Pool; // its threads run until the process ends
    return *p;
}

std::atomic<int> gWorkers{0};

} // namespace

int workerCount() {
    const int n = gWorkers.load();
    return n > 0 ? n : cores();
}

int workersFor(int maxThreads) {
    return maxThreads > 0 ? std::min(maxThreads, workerCount()) : workerCount();
}

void setWorkerCount(int n) {
    gWorkers.store(std::max(0, n));
    pool().setActive(n > 0 ? n : cores());
}

void parallelFor(int count, const std::function<void(int)>& fn, int maxThreads) {
    if (count <= 0) return;
    const int threads = std::min(workersFor(maxThreads), count);
    if (threads <= 1) {
        for (int i = 0; i < count; ++i)
            fn(i);
        return;
    }
    auto job = std::make_shared<PoolJob>();
    job->fn = &fn;
    job->count = count;
    pool().submit(job, threads - 1);
    // The caller works too: even when every pool thread is busy (or is this thread), the job finishes.
    job->work();
    job->wait();
}

// Nothing to run until start(): not finished.
PoolWork::PoolWork() : job_(std::make_shared<PoolJob>()) {
    job_->count = 1;
    job_->next.store(1, std::memory_order_relaxed);
}

void PoolWork::start(int count, std::function<void(int)> fn, int maxThreads) {
    PoolJob& job = *job_;
    job.count = std::max(0, count);
    const int threads = std::min(workersFor(maxThreads), count);
    if (threads <= 1) {
        for (int i = 0; i < count; ++i)
            fn(i);
        job.next.store(job.count, std::memory_order_relaxed);
        job.done.store(job.count, std::memory_order_release);
        return;
    }
    job.owned = std::move(fn);
    job.fn = &job.owned;
    job.next.store(0, std::memory_order_relaxed);
    // As many pool threads as parallelFor takes besides its caller: this thread joins them when it waits.
    pool().submit(job_, threads - 1);
}

bool PoolWork::finished() const {
    return job_->finished();
}

void PoolWork::wait() const {
    if (finished()) return;
    job_->work();
    job_->wait();
}

} // namespace brisma::picture_detail
