// orvanta-cli assemble --listing/--hex/--bin and run --load-hex.
#include "CliTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

using clitest::CliTest;
using clitest::ReadFile;
using ExportCli = CliTest;
using LoadHexCli = CliTest;

// A program with gaps: code at 2000h, a table of 17 bytes at 2100h, a word at
// 3000h.
const char* const Program =
    "        .org 2000h\n"
    "start:  lxi h, 2100h\n"
    "        mov a, m\n"
    "        jmp done\n"
    "        .db 2100h, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17\n"
    "        .dw 3000h, 0BEEFh\n"
    "done:   hlt\n";

// What a shell command printed and how it exited; RunShell merges standard error into out.
struct Shell {
    int status = -1;
    std::string out;
};

// Runs the command through the shell with " 2>&1" appended, so both streams arrive interleaved in
// out; status stays -1 when popen fails or the shell did not exit normally.
Shell RunShell(const std::string& command) {
    Shell r;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe))
        r.out += buffer.data();
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Rejects an empty tool path and any path that contains NOTFOUND.
bool Found(const std::string& program) {
    return !program.empty() && program.find("NOTFOUND") == std::string::npos;
}

TEST_F(ExportCli, ListingHexAndBinaryTogether) {
    const auto src = Source("prog.85", Program);
    const std::string lst = (dir / "prog.lst").string(), hex = (dir / "prog.hex").string(),
                      bin = (dir / "prog.bin").string();
    // Both the "--hex=path" form and the form with the path as the next argument are accepted.
    const auto r = Cli({"assemble", src, "--listing", lst, "--hex=" + hex, "--bin", bin});
    EXPECT_EQ(r.status, 0) << r.err;
    // The range 2000h to 3001h inclusive is 1002h, which is 4098 bytes, with the gaps counted in.
    EXPECT_EQ(r.out, bin + ": 4098 bytes, 2000h to 3001h; start address 2000h\n");
    EXPECT_EQ(ReadFile(src + ".debug"), "8192 2 8195 3 8196 4 8199 7 ")
        << "assemble still writes it";
    EXPECT_EQ(ReadFile(hex), ":082000002100217EC3072076B8\n"
                             ":102100000102030405060708090A0B0C0D0E0F1047\n"
                             ":0121100011BD\n"
                             ":02300000EFBE21\n"
                             ":00000001FF\n");
    const std::string binary = ReadFile(bin);
    ASSERT_EQ(binary.size(), 4098u);
    EXPECT_EQ(binary.substr(0, 3), std::string("\x21\x00\x21", 3));
    // Offset 0Ah is address 200Ah, between the code that ends at 2007h and the table at 2100h.
    EXPECT_EQ(binary[0x0A], '\0') << "a gap is 00";
    // Offset 1000h is address 3000h, where the word 0BEEFh is stored low byte first.
    EXPECT_EQ(binary.substr(0x1000), "\xEF\xBE");
    EXPECT_NE(ReadFile(lst).find("    5  2100  01 02 03 04          .db 2100h"), std::string::npos)
        << ReadFile(lst);
    // The symbol table follows the listing, sorted by name, each with a four-digit hex address.
    EXPECT_NE(ReadFile(lst).find("\nSymbols\n  done   2007\n  start  2000\n"), std::string::npos);

    // The options may also come before the source file.
    const auto j = Cli({"assemble", "--json", "--bin", bin, src});
    EXPECT_EQ(j.out, "{\"file\": \"" + src + "\", \"binary\": {\"file\": \"" + bin +
                         "\", \"start\": 8192, \"size\": 4098}, \"error\": null}\n");
}

// An independent reader of Intel HEX: srecord's srec_info must take the file
// and see exactly the written ranges, and srec_cmp must find the binary's
// bytes in it (gaps filled with 00 as the binary has them).
TEST_F(ExportCli, SrecordAgreesWithTheHexAndTheBinary) {
    // A missing tool fails this test rather than skipping it.
    ASSERT_TRUE(Found(ORVANTA_SREC_CMP) && Found(ORVANTA_SREC_INFO))
        << "srec_cmp and srec_info are needed: install srecord (scripts/setup.sh)";
    const auto src = Source("prog.85", Program);
    const std::string hex = (dir / "prog.hex").string(), bin = (dir / "prog.bin").string();
    ASSERT_EQ(Cli({"assemble", src, "--hex", hex, "--bin", bin}).status, 0);
    const Shell info = RunShell(std::string(ORVANTA_SREC_INFO) + " " + hex + " -intel");
    EXPECT_EQ(info.status, 0) << info.out;
    // The three stored ranges: the code at 2000h to 2007h, the 17 table bytes at 2100h to 2110h,
    // and the word at 3000h to 3001h.
    EXPECT_NE(info.out.find("2000 - 2007\n        2100 - 2110\n        3000 - 3001"),
              std::string::npos)
        << info.out;
    // The -fill range runs from 2000h up to, but not including, 3002h, which covers the binary's
    // 4098 bytes; -offset puts the binary's first byte at 2000h.
    const Shell same =
        RunShell(std::string(ORVANTA_SREC_CMP) + " " + hex + " -intel -fill 0x00 0x2000 0x3002 " +
                 bin + " -binary -offset 0x2000");
    EXPECT_EQ(same.status, 0) << same.out;
    // The check can fail: one byte changed in the binary.
    std::string changed = ReadFile(bin);
    // Flips the low bit of the byte at address 2005h, so the second comparison must report a
    // difference.
    changed[5] = static_cast<char>(changed[5] ^ 1);
    std::ofstream(bin, std::ios::binary | std::ios::trunc) << changed;
    EXPECT_NE(RunShell(std::string(ORVANTA_SREC_CMP) + " " + hex +
                       " -intel -fill 0x00 0x2000 0x3002 " + bin + " -binary -offset 0x2000")
                  .status,
              0);
}

// As root every folder is writable: the write is tried as nobody.
TEST_F(ExportCli, AFolderThatCannotBeWrittenIsAClearErrorAndLeavesNoFile) {
    const auto src = Source("prog.85", Program);
    const auto locked = dir / "locked";
    clitest::fs::create_directories(locked);
    // A mode of 0777 lets user nobody pass through the scratch folder and read the 0644 source;
    // 0555 on locked denies writing there to everyone but root.
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(src.c_str(), 0644), 0);
    const std::string hex = (locked / "prog.hex").string();
    std::string command;
    // setpriv switches to uid and gid 65534 only under root; any other user already lacks write
    // permission on locked.
    if (::geteuid() == 0) command = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    // RunShell is used here because of the setpriv prefix; its output has standard error merged
    // into it, so the message is checked in r.out.
    const Shell r = RunShell(command + ORVANTA_CLI_PATH + " assemble " + src + " --hex " + hex);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(r.out, "orvanta-cli: --hex: cannot write '" + hex + "': Permission denied\n");
    EXPECT_TRUE(clitest::fs::is_empty(locked)) << "no file, no temporary file";

    // A folder that is no folder, for whoever runs the tests.
    const auto plain = Source("plain", "");
    // plain is a regular file, so any path under it fails with "Not a directory".
    const auto under = Cli({"assemble", src, "--listing", plain + "/prog.lst"});
    EXPECT_EQ(under.status, 2);
    EXPECT_EQ(under.err,
              "orvanta-cli: --listing: cannot write '" + plain + "/prog.lst': Not a directory\n");
    ::chmod(locked.c_str(), 0755);
}

TEST_F(ExportCli, RefusedCombinations) {
    const auto src = Source("prog.85", Program);
    // Two sources together with an export option are refused.
    const auto two =
        Cli({"assemble", src, Source("b.85", "nop\n"), "--hex", (dir / "x.hex").string()});
    EXPECT_EQ(two.status, 2);
    EXPECT_NE(two.err.find("take one source file"), std::string::npos) << two.err;
    // --bin with no path after it is a usage error.
    EXPECT_EQ(Cli({"assemble", src, "--bin"}).status, 2);
    // Nothing stored: no binary (an empty file would load nowhere).
    const auto empty = Source("empty.85", "; nothing\n.equ X 1\n");
    const auto r = Cli(
        {"assemble", empty, "--bin", (dir / "e.bin").string(), "--hex", (dir / "e.hex").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--bin: the program stores no bytes"), std::string::npos) << r.err;
    EXPECT_FALSE(clitest::fs::exists(dir / "e.bin"));
    // The hex export is still written and holds just the end-of-file record.
    EXPECT_EQ(ReadFile(dir / "e.hex"), ":00000001FF\n");
    // The source is never replaced, under whatever name it is given.
    const auto same = Cli({"assemble", src, "--listing", (dir / "." / "prog.85").string()});
    EXPECT_EQ(same.status, 2);
    EXPECT_NE(same.err.find("is the source file"), std::string::npos) << same.err;
    EXPECT_EQ(ReadFile(src), Program);
    // An assembly error writes no export.
    const auto bad = Source("bad.85", "nop\nmov m,m\n");
    // Status 1 is an assembly error, apart from status 2, which these tests use for usage and file
    // errors.
    EXPECT_EQ(Cli({"assemble", bad, "--hex", (dir / "bad.hex").string()}).status, 1);
    EXPECT_FALSE(clitest::fs::exists(dir / "bad.hex"));
}

// --load, --load-hex and --set in the order given; a bad file loads nothing.
TEST_F(LoadHexCli, AppliedInOrderWithLoadAndSet) {
    const auto hex = Source("a.hex", ":0300000011223397\n:00000001FF\n");
    const auto raw = Binary("b.bin", {0xAA, 0xBB});
    const std::string mem = (dir / "mem").string();
    // Applied left to right: a.hex puts 11 22 33 at 0 to 2, b.bin at @1 overwrites 1 and 2 with AA
    // BB, and c.hex puts EE at 2, which leaves 11 AA EE 00.
    const auto r = Cli({"run", "--load-hex", hex, "--load", raw + "@1", "--load-hex",
                        Source("c.hex", ":01000200EE0F\n:00000001FF\n"), "--set", "pc=0x10",
                        "--max-steps", "0", "--memory-out", mem, "--json"});
    // With --max-steps 0 no instruction runs; 3 is the status such a run returns.
    EXPECT_EQ(r.status, 3) << r.err;
    const std::string m = ReadFile(mem);
    ASSERT_EQ(m.size(), 65536u);
    EXPECT_EQ(m.substr(0, 4), std::string("\x11\xAA\xEE\x00", 4))
        << "later actions overwrite earlier ones";
}

TEST_F(LoadHexCli, AMalformedFileIsRefusedWithItsLineAndLoadsNothing) {
    // The first record is sound, the second's checksum is not.
    const auto hex = Source("bad.hex", ":0300000011223397\n:0100030076FF\n:00000001FF\n");
    const std::string mem = (dir / "mem").string();
    const auto r = Cli({"run", "--load-hex", hex, "--max-steps", "0", "--memory-out", mem});
    EXPECT_EQ(r.status, 2);
    // The error gives the line of the bad record within the file, followed by a pointer to the
    // help.
    EXPECT_EQ(r.err, "orvanta-cli: --load-hex: " + hex +
                         ":2: bad checksum FF, expected 86\n(see orvanta-cli run --help)\n");
    // The first record was sound, yet nothing is loaded and no memory image is written.
    EXPECT_FALSE(clitest::fs::exists(mem)) << "no run, no memory";
    // A missing hex file is reported with the system's error text.
    EXPECT_NE(Cli({"run", "--load-hex", (dir / "none.hex").string()})
                  .err.find("none.hex: No such file or directory"),
              std::string::npos);
}

} // namespace
