// WorkerThread: one background thread that runs the tasks posted to it, one at a time, in the order
// posted. The thread starts with the first task; destroying the worker stops it after the task in
// hand and drops the rest. Tasks that work on something its owner may let go of meanwhile hold it
// weakly and skip it when it is gone (the clip preparation, the house ads' picture decoding).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace engine {

class WorkerThread {
public:
    WorkerThread() = default;
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Queues the task; false (and nothing queued) when no thread can be started.
    bool Post(std::function<void()> task);
    // Blocks until every task posted so far has run (tests and benchmarks; never on a frame).
    void WaitIdle();

private:
    void Loop();

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void()>> tasks;
    bool busy = false;
    bool stopping = false;
    std::thread thread;
};

} // namespace engine
