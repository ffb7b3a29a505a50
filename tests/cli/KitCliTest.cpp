// orvanta-cli run with the lab kit: --kit, --switches, --press, the "kit"
// result, the trace, and the three kit examples with their documented results.
#include "CliTestSupport.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using clitest::CliTest;
using Json = nlohmann::json;

using KitCli = CliTest;

// The result object: the last line of standard output.
Json Result(const std::string& out) {
    // Trailing newlines are skipped, then the newline before the last line is found; with only one
    // line rfind gives npos and parsing starts at 0.
    const auto end = out.find_last_not_of('\n');
    const auto start = out.rfind('\n', end);
    // Json::parse throws on malformed text, which fails the test.
    return Json::parse(out.substr(start == std::string::npos ? 0 : start + 1));
}

std::string CopyExample(const clitest::fs::path& dir, const char* name) {
    const auto to = dir / name;
    // ORVANTA_SOURCE_DIR is the root of the source tree; the copy lands in dir and its path is
    // returned.
    clitest::fs::copy_file(clitest::fs::path(ORVANTA_SOURCE_DIR) / "examples" / name, to);
    return to.string();
}

TEST_F(KitCli, ExamplesGiveTheirDocumentedResults) {
    {
        SCOPED_TRACE("switches to LEDs");
        // The example loops forever, so --max-steps 100 ends it with status 3.
        const auto r = Cli({"run", "--kit", "teaching", "--switches", "0A5h", "--max-steps", "100",
                            "--json", CopyExample(dir, "kit_switches.85")});
        EXPECT_EQ(r.status, 3) << r.err; // the step limit ends the loop
        const Json kit = Result(r.out).at("kit");
        // The LEDs show the value set with --switches.
        EXPECT_EQ(kit.at("leds"), 0xA5);
        EXPECT_EQ(kit.at("switches"), 0xA5);
        EXPECT_EQ(kit.at("chips").at("8255").at("control"), 0x8B);
    }
    {
        SCOPED_TRACE("square wave");
        const auto r =
            Cli({"run", "--kit", "teaching", "--json", CopyExample(dir, "kit_square_wave.85")});
        EXPECT_EQ(r.status, 0) << r.err;
        const Json kit = Result(r.out).at("kit");
        EXPECT_EQ(kit.at("beeper"), 1000);
        EXPECT_EQ(kit.at("chips").at("8253").at(0).at("mode"), 3);
        // 1536 pulses at half the kit clock: 3072 T-states a period.
        EXPECT_EQ(3072000 / kit.at("beeper").get<int>(), 3072);
    }
    {
        SCOPED_TRACE("keypad by RST 5.5");
        // Key 5 is pressed at step 100 and announced by RST 5.5, which needs --interrupts.
        const auto r = Cli({"run", "--kit", "teaching", "--interrupts", "--press", "5@100",
                            "--json", CopyExample(dir, "kit_keypad.85")});
        EXPECT_EQ(r.status, 0) << r.err << r.out;
        const Json j = Result(r.out);
        EXPECT_EQ(j.at("registers").at("E"), 1) << j.dump();
        const Json kit = j.at("kit");
        // The key is shown in digit 7 and in the 8279 display memory, and the FIFO is empty
        // because the routine read the key.
        EXPECT_EQ(kit.at("digits").at(7), 0x6D); // "5"
        EXPECT_EQ(kit.at("chips").at("8279").at("display").at(7), 0x6D);
        EXPECT_TRUE(kit.at("chips").at("8279").at("fifo").empty());
    }
}

TEST_F(KitCli, PressesComeAtTheirStepOrTStateAndAHaltMeetsThem) {
    // EI; HLT waits; the ISR keeps the key and the T-states go on.
    const std::string src = Source("halt.85", R"(
        .begin 2000h
        .org 002ch
        in 18h
        mov b,a
        hlt
        .org 2000h
        lxi sp,2400h
        mvi a,40h
        out 19h
        mvi a,0eh
        sim
        ei
        hlt
)");
    // The same key is pressed once by T-state and once by step; either must wake the HLT.
    for (const char* when : {"7@50000t", "7@6"}) {
        SCOPED_TRACE(when);
        const auto r =
            Cli({"run", "--kit", "teaching", "--interrupts", "--press", when, "--json", src});
        EXPECT_EQ(r.status, 0) << r.err << r.out;
        const Json j = Result(r.out);
        EXPECT_EQ(j.at("registers").at("B"), 7) << j.dump();
        // Only a press given in T-states sets a known lower bound on the run's T-states.
        if (std::string(when).back() == 't') {
            EXPECT_GE(j.at("tstates").get<long>(), 50000);
        }
    }
    // A press by steps lands after that step: the ISR sees the key at once.
    const std::string loop = Source("loop.85", R"(
        .begin 2000h
        .org 002ch
        in 18h
        hlt
        .org 2000h
        lxi sp,2400h
        mvi a,40h
        out 19h
        mvi a,0eh
        sim
        ei
spin:   inx b
        jmp spin
)");
    const auto r =
        Cli({"run", "--kit", "teaching", "--interrupts", "--press", "0Ch@1000", "--json", loop});
    EXPECT_EQ(r.status, 0) << r.err;
    const Json j = Result(r.out);
    EXPECT_EQ(j.at("registers").at("A"), 0x0C);
    // 7 steps to the loop, then two a round: the key came after step 1000.
    const int c = j.at("registers").at("B").get<int>() * 256 + j.at("registers").at("C").get<int>();
    // (1000 - 7) / 2 is 496 in integer division, so 495 to 497 rounds are accepted.
    EXPECT_GE(c, (1000 - 7) / 2 - 1);
    EXPECT_LE(c, (1000 - 7) / 2 + 1);
}

TEST_F(KitCli, TraceNamesTheChipAnInOrOutReaches) {
    const std::string src = Source("t.85", "mvi a,8bh\nout 43h\nin 41h\nout 50h\nhlt\n");
    // Switches set to 3 give the IN from 41h a known value.
    const auto r = Cli({"run", "--kit", "teaching", "--switches", "3", "--trace", src});
    EXPECT_EQ(r.status, 0) << r.err;
    // Each IN or OUT that reaches a kit chip gets a trace note naming the chip and its register.
    EXPECT_NE(r.out.find("T=10  ; 8255 control\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("T=10  ; 8255 port B\n"), std::string::npos) << r.out;
    // Port 50h belongs to no chip, so its OUT carries no note.
    EXPECT_EQ(r.out.find("; 8255 port A"), std::string::npos); // 50h is no chip's
    const auto j = Cli({"run", "--kit", "teaching", "--trace", "--json", src});
    EXPECT_NE(j.out.find("\"chip\": \"8255 port B\""), std::string::npos) << j.out;
    // Without --kit: ports as before, no "kit" in the result.
    const auto plain = Cli({"run", "--json", src});
    EXPECT_EQ(plain.status, 0);
    // Without --kit the result holds no kit key.
    EXPECT_FALSE(Result(plain.out).contains("kit"));
}

TEST_F(KitCli, UsageErrors) {
    const std::string src = Source("h.85", "hlt\n");
    const std::string bad = Source("bad.json", "{\n  \"8255\": {\"base\": \"40h\",\n"
                                               "    \"portA\": \"lamps\"}\n}\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--switches", "3"}, "--switches needs --kit"},
        {{"--press", "1@5"}, "--press needs --kit"},
        {{"--kit", "teaching", "--switches", "256"}, "--switches: '256' is not a value"},
        {{"--kit", "teaching", "--press", "18h@5"}, "--press: expected KEY@WHEN"},
        {{"--kit", "teaching", "--press", "3@"}, "--press: expected KEY@WHEN"},
        {{"--kit", "nope"}, "--kit: nope: no such kit profile"},
        {{"--kit", bad}, "--kit: " + bad + ":3: a wire must be one of"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"run"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The source file comes last, after all options.
        args.push_back(src);
        const auto r = Cli(args);
        EXPECT_EQ(r.status, 2) << c.message;
        // Every usage message starts with the CLI's name and a colon.
        EXPECT_NE(r.err.find("orvanta-cli: " + c.message), std::string::npos) << r.err;
    }
}

} // namespace
