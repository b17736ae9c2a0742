/*
 * Checks that a worker runs posted tasks in posting order, all on one thread that is not the
 * caller's.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/util/WorkerThread.h"

using engine::WorkerThread;

TEST(WorkerThread, RunsTasksInOrderOnOneOtherThread) {
    WorkerThread worker;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(worker.Post([&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        }));
    }
    // The tasks fill both vectors by reference, so the test reads them only after this wait.
    worker.WaitIdle();
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_EQ(threads[i], threads[0]);
    }
    EXPECT_NE(threads[0], std::this_thread::get_id());
}
