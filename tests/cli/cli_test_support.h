#pragma once
// What the command-line tests share: a scratch folder per test and the
// capture of the standard streams.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>

namespace cli_test {

// A fresh folder for the running test, removed with everything in it.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& tag)
        : root_(std::filesystem::temp_directory_path() /
                ("zevo_" + tag + "_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }

    // Writes bytes to rel below the folder, creating its folders.
    std::filesystem::path write(const std::string& rel, const std::string& bytes) const {
        const std::filesystem::path p = root_ / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    static std::string read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path root_;
};

// Sends std::cout and std::cerr into `out` and `err` while it lives.
class StreamCapture {
public:
    StreamCapture() : old_out_(std::cout.rdbuf(out.rdbuf())), old_err_(std::cerr.rdbuf(err.rdbuf())) {}
    ~StreamCapture() {
        std::cout.rdbuf(old_out_);
        std::cerr.rdbuf(old_err_);
    }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    std::ostringstream out, err;

private:
    std::streambuf* old_out_;
    std::streambuf* old_err_;
};

}  // namespace cli_test
