#pragma once

// Runs orvanta-cli as a child process and collects what it printed.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace clitest {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A scratch folder per test.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("orvanta-asmcli-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Source(const std::string& name, const std::string& text) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    Result Cli(const std::vector<std::string>& args) {
        std::string cmd = "'" ORVANTA_CLI_PATH "'";
        for (const std::string& a : args) cmd += " '" + a + "'";
        const fs::path out = dir / "stdout", err = dir / "stderr";
        cmd += " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
        Result r;
        const int raw = std::system(cmd.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = ReadFile(out);
        r.err = ReadFile(err);
        return r;
    }

    fs::path dir;
};

// The number after the first "key": in a JSON text; -1 when absent.
inline long JsonNumber(const std::string& json, const std::string& key) {
    const std::string pattern = "\"" + key + "\": ";
    const auto at = json.find(pattern);
    if (at == std::string::npos) return -1;
    return std::strtol(json.c_str() + at + pattern.size(), nullptr, 10);
}

} // namespace clitest
