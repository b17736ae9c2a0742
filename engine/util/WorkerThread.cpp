/*
 * Post and Loop hand tasks over through a deque under one mutex, which also guards busy and
 * stopping; wake signals work or shutdown to the worker, idle signals a drained queue to WaitIdle.
 */
#include "engine/util/WorkerThread.h"

#include <system_error>
#include <utility>

namespace engine {

WorkerThread::~WorkerThread() {
    {
        const std::lock_guard lock(mutex);
        stopping = true;
        tasks.clear();
    }
    wake.notify_all();
    // The mutex is released by now, because Loop must retake it to see stopping and return.
    if (thread.joinable()) {
        thread.join();
    }
}

bool WorkerThread::Post(std::function<void()> task) {
    {
        const std::lock_guard lock(mutex);
        // Tested under the mutex, so simultaneous first posts start one thread.
        if (!thread.joinable()) {
            try {
                thread = std::thread([this] { Loop(); });
            } catch (const std::system_error&) {
                return false;
            }
        }
        tasks.push_back(std::move(task));
    }
    wake.notify_one();
    return true;
}

void WorkerThread::WaitIdle() {
    std::unique_lock lock(mutex);
    idle.wait(lock, [this] { return stopping || (tasks.empty() && !busy); });
}

void WorkerThread::Loop() {
    std::unique_lock lock(mutex);
    while (true) {
        wake.wait(lock, [this] { return stopping || !tasks.empty(); });
        if (stopping) {
            break;
        }
        std::function<void()> task = std::move(tasks.front());
        tasks.pop_front();
        // Set before unlocking: taking the last task empties the queue, and WaitIdle would
        // otherwise return while it runs.
        busy = true;
        // Running unlocked lets a task call Post itself.
        lock.unlock();
        task();
        task = nullptr; // what the task held goes here, on the worker, before it counts as idle
        lock.lock();
        busy = false;
        if (tasks.empty()) {
            idle.notify_all();
        }
    }
    busy = false;
    idle.notify_all();
}

} // namespace engine
