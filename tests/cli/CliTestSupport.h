#pragma once

// The one harness of the CLI tests: runs orvanta-cli as a child process in a
// scratch folder per test and collects its exit status and output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace clitest {

namespace fs = std::filesystem;

struct Result {
    int status = -1; // exit code; -1 when the CLI did not exit normally
    std::string out;
    std::string err;
};

inline std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The number after the first "key": in a JSON text; -1 when absent.
inline long JsonNumber(const std::string& json, const std::string& key) {
    const std::string pattern = "\"" + key + "\": ";
    const auto at = json.find(pattern);
    if (at == std::string::npos) return -1;
    return std::strtol(json.c_str() + at + pattern.size(), nullptr, 10);
}

// A scratch folder per test; everything a test writes, the CLI's captured
// output included, lands there and is removed afterwards.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
            if (c == '/') c = '_'; // parameterized names
        dir = fs::temp_directory_path() /
              ("orvanta-cli-test-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes a text file into the scratch folder and returns its path.
    std::string Source(const std::string& name, const std::string& text) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    // Writes raw bytes into the scratch folder and returns the path.
    std::string Binary(const std::string& name, const std::vector<int>& bytes) {
        const fs::path p = dir / name;
        std::ofstream out(p, std::ios::binary);
        for (int b : bytes)
            out.put(static_cast<char>(b));
        return p.string();
    }

    // Runs orvanta-cli with args, passed as they are (no shell), standard
    // input from /dev/null (or stdinFrom). whileRunning, when given, gets the child's pid
    // before the harness waits for the child to end.
    Result Cli(std::vector<std::string> args, const std::function<void(pid_t)>& whileRunning = {}) {
        args.insert(args.begin(), ORVANTA_CLI_PATH);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const fs::path out = dir / "stdout", err = dir / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(
            &actions, 0, stdinFrom.empty() ? "/dev/null" : stdinFrom.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1,
                                         stdoutTo.empty() ? out.c_str() : stdoutTo.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid = -1;
        const int spawned =
            posix_spawn(&pid, ORVANTA_CLI_PATH, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        Result r;
        EXPECT_EQ(spawned, 0) << "cannot start " ORVANTA_CLI_PATH;
        if (spawned != 0) return r;
        if (whileRunning) whileRunning(pid);
        int raw = -1;
        while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = ReadFile(out);
        r.err = ReadFile(err);
        return r;
    }

    fs::path dir;
    // Standard output of the CLI goes here instead when set (/dev/full).
    std::string stdoutTo;
    // Standard input of the CLI comes from here when set.
    std::string stdinFrom;
};

} // namespace clitest
