// Every program of examples/ assembles and halts with its documented result.
#include "CliTestSupport.h"

#include <map>

namespace {

using clitest::CliTest;

// One program under examples/ and what it must leave behind: register values, keyed by the names
// the run's JSON output uses, and runs of bytes in the final memory image, keyed by the address of
// their first byte.
struct Example {
    const char* file;
    std::map<std::string, long> registers;
    std::map<unsigned, std::vector<unsigned>> memory;
};

// The register and memory values are those each program is expected to end with; a register or
// range not listed here is not checked.
const Example kExamples[] = {
    {"sum.85", {{"H", 0x02}, {"L", 0x12}}, {{0x2200, {0x12, 0x02}}}},
    {"bcd_add.85", {}, {{0x2104, {0x54, 0x55, 0x01}}}},
    {"multiply.85", {{"H", 0x01}, {"L", 0x45}, {"SP", 0x3000}}, {{0x2200, {0x45, 0x01}}}},
    {"block_move.85", {{"C", 0}}, {{0x2200, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}}}},
    {"table_lookup.85", {{"A", 49}}, {{0x2051, {49}}}},
    {"interrupts.85", {{"B", 0}, {"D", 0}, {"E", 0}}, {}}, // interrupts off: the HLT ends it
    {"textbook.85", {{"H", 0x02}, {"L", 0x56}}, {{0x2200, {0x56, 0x02}}}},
};

using Examples = CliTest;

TEST_F(Examples, RunToHaltWithTheirResults) {
    for (const Example& ex : kExamples) {
        SCOPED_TRACE(ex.file);
        // Assemble a copy, so the debug file lands in the scratch folder.
        const std::string src = (dir / ex.file).string();
        // The copy is made without overwrite, which holds because each example has its own file
        // name and the scratch folder starts empty.
        clitest::fs::copy_file(clitest::fs::path(ORVANTA_SOURCE_DIR) / "examples" / ex.file, src);
        // Every .inc file is copied again for each example, hence overwrite_existing: without it
        // the second example's copy would throw on the file the first one left.
        for (const auto& inc :
             clitest::fs::directory_iterator(clitest::fs::path(ORVANTA_SOURCE_DIR) / "examples"))
            if (inc.path().extension() == ".inc")
                clitest::fs::copy_file(inc.path(), dir / inc.path().filename(),
                                       clitest::fs::copy_options::overwrite_existing);
        const std::string mem = (dir / "mem.bin").string();
        // The step limit ends a program that never halts, and --json gives the output that
        // JsonNumber reads.
        const auto r = Cli({"run", src, "--max-steps", "100000", "--memory-out", mem, "--json"});
        ASSERT_EQ(r.status, 0) << r.err << r.out;
        EXPECT_EQ(clitest::JsonNumber(r.out, "code"), 28) << r.out; // halt
        for (const auto& [name, value] : ex.registers)
            EXPECT_EQ(clitest::JsonNumber(r.out, name), value) << name;
        const std::string image = clitest::ReadFile(mem);
        // A full 64 KiB image, so image[address + k] stays inside the string for every address and
        // length listed in kExamples.
        ASSERT_EQ(image.size(), 65536u);
        for (const auto& [address, bytes] : ex.memory)
            for (std::size_t k = 0; k < bytes.size(); ++k)
                EXPECT_EQ(static_cast<unsigned char>(image[address + k]), bytes[k])
                    << std::hex << address + k;
    }
}

} // namespace
