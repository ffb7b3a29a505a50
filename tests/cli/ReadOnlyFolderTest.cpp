// A source in a folder the user may not write (the sample programs of an
// installed package): run writes its debug information to a private
// temporary folder and removes it; assemble still reports the folder.
#include "CliTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

using ReadOnlyFolder = clitest::CliTest;

// Runs orvanta-cli with args as an ordinary user (nobody when the tests run
// as root, who may write any folder); stdout only.
clitest::Result AsUser(const std::string& args, const std::string& tmpdir) {
    std::string command = "TMPDIR=" + tmpdir + " ";
    if (::geteuid() == 0) command += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    command += std::string(ORVANTA_CLI_PATH) + " " + args + " 2>&1";
    clitest::Result r;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe))
        r.out += buffer.data();
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST_F(ReadOnlyFolder, RunWritesTheDebugInformationPrivatelyAndRemovesIt) {
    const auto shared = dir / "shared";
    const auto scratch = dir / "scratch";
    clitest::fs::create_directories(shared);
    clitest::fs::create_directories(scratch);
    const std::string src =
        Source("shared/prog.85", "        mvi a, 5\n        add a\n        hlt\n");
    // Others may read and enter every folder on the way, write only scratch.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(scratch.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(src.c_str(), 0644), 0);

    const auto run = AsUser("run --json --break :3 " + src, scratch.string());
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(clitest::JsonNumber(run.out, "A"), 10) << run.out;
    EXPECT_FALSE(clitest::fs::exists(src + ".debug"));
    EXPECT_TRUE(clitest::fs::is_empty(scratch)) << "the private folder is removed after the run";

    // assemble's job is the file beside the source: the folder is named.
    const auto assemble = AsUser("assemble " + src, scratch.string());
    EXPECT_EQ(assemble.status, 1);
    EXPECT_NE(assemble.out.find(src + ".debug"), std::string::npos) << assemble.out;
    ::chmod(shared.c_str(), 0755);
}

} // namespace
