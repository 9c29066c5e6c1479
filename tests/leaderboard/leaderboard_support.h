// Shared pieces of the leaderboard tests: a throwaway folder, waiting on database tasks in real
// time, and a local port with nothing listening on it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "platform/services/database.h"

namespace leaderboard_test {

// A fresh folder removed with the object.
struct TempFolder {
    TempFolder() {
        std::random_device rd;
        path = std::filesystem::temp_directory_path() / ("leaderboard-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string str() const { return path.string(); }
    std::filesystem::path path;
};

// Polls `done` until it holds or `seconds` of real time have passed; returns whether it held.
inline bool WaitFor(const std::function<bool()>& done, double seconds = 15) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

template <class T>
bool Completes(const platform::db::DbTask<T>& task, double seconds = 15) {
    return WaitFor([&] { return task.IsCompleted(); }, seconds);
}

// An address where no server answers: a port taken from the OS and released again.
std::string DeadServerUrl();

}  // namespace leaderboard_test
