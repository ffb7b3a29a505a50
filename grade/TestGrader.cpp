// Grading of submissions: each case run in a fresh machine and compared
// with what the test file expects.
#include "grade/TestGrader.h"

#include "asm/Assembler.h"
#include "asm/Listing.h"
#include "asm/ProgramMapping.h"
#include "core/DefaultKitHost.h"
#include "core/LedSegments.h"
#include "core/Machine.h"
#include "core/RunHints.h"
#include "diag/Diagnostic.h"
#include "grade/GradeText.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace grade {

namespace {

// Upper-case hex, padded with zeros to digits: Hex(0x2050, 4) gives "2050" and Hex(5, 2) gives
// "05".
std::string Hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string Quoted(const std::string& s) {
    return "\"" + DisplayText(s) + "\"";
}

// The LED digits as the test file writes them: a hex digit, blank, '.' or
// '-' each; a pattern of no such character shows as '?'.
std::string LedText(const Machine& m) {
    // One character for each entry of ledDigits.
    std::string text;
    for (std::uint32_t pattern : m.ledDigits) {
        char c = '?';
        // Values 0..15 are hex digits, 16 is blank, 17 is '.' and 18 is '-'; the first v whose
        // LedSegments pattern equals the digit wins.
        for (int v = 0; v <= 18; ++v) {
            if (LedSegments(v) == pattern) {
                c = v < 16 ? "0123456789ABCDEF"[v] : v == 16 ? ' ' : v == 17 ? '.' : '-';
                break;
            }
        }
        text += c;
    }
    return text;
}

// Any name other than those listed reads HL; the test file supplies only names from its register
// lists.
unsigned ReadRegister(const Machine& m, const std::string& r) {
    if (r == "A") return m.A;
    if (r == "B") return m.B;
    if (r == "C") return m.C;
    if (r == "D") return m.D;
    if (r == "E") return m.E;
    if (r == "H") return m.H;
    if (r == "L") return m.L;
    if (r == "F") return m.F;
    if (r == "SP") return m.SP;
    if (r == "PC") return m.PC;
    if (r == "BC") return m.BC();
    if (r == "DE") return m.DE();
    return m.HL();
}

void WriteRegister(Machine& m, const std::string& r, std::uint16_t v) {
    // 8-bit registers take the low byte of v; the test file already limits their values to FFh.
    const auto b = static_cast<std::uint8_t>(v);
    if (r == "A")
        m.A = b;
    else if (r == "B")
        m.B = b;
    else if (r == "C")
        m.C = b;
    else if (r == "D")
        m.D = b;
    else if (r == "E")
        m.E = b;
    else if (r == "H")
        m.H = b;
    else if (r == "L")
        m.L = b;
    else if (r == "F")
        m.F = b;
    else if (r == "SP")
        m.SP = v;
    else if (r == "PC")
        m.PC = v;
    else if (r == "BC")
        m.SetBC(v);
    else if (r == "DE")
        m.SetDE(v);
    else if (r == "HL")
        m.SetHL(v);
}

// Any name other than S, Z, AC and P gives the carry bit.
unsigned FlagBit(const std::string& f) {
    if (f == "S") return Machine::FlagS;
    if (f == "Z") return Machine::FlagZ;
    if (f == "AC") return Machine::FlagAC;
    if (f == "P") return Machine::FlagP;
    return Machine::FlagCY;
}

// The address of a place, or false when the program has no such label.
bool ResolvePlace(const TestPlace& p, const SymbolTable& table, std::uint16_t& address) {
    // A numeric address is used as it is; only labels need the symbol table.
    if (p.address) {
        address = *p.address;
        return true;
    }
    // Lookup keeps the found value in the table, hence not const.
    SymbolTable& symbols = const_cast<SymbolTable&>(table);
    if (!symbols.Lookup(p.label)) return false;
    // The value of the symbol is cut to 16 bits.
    address = static_cast<std::uint16_t>(symbols.LastValue());
    return true;
}

// One grading thread: its own machine, assembler and kit host, nothing
// shared with the other threads but the read-only test file and its own
// results' slots.
class Grader {
public:
    explicit Grader(std::optional<std::uint16_t> origin)
        : machine_(std::make_unique<Machine>()), assembler_(*machine_) {
        // origin, when given, is the default start of assembly for every submission this grader
        // builds.
        if (origin) assembler_.SetDefaultOrigin(*origin);
        machine_->SetKitHost(&host_);
        assembler_.SetDebugOutput(false); // a teacher's folder gets no .debug files
        // No devices: a submission must not reach the real serial ports,
        // the speaker or the clock.
        host_.SetSerialPath("COM1", "");
        host_.SetSerialPath("COM2", "");
        host_.SetSerialLockFolder("");
        host_.SetToneDevice("");
        host_.SetNoDelay(true);
        host_.SetPrinter(
            LptPrinter::ToSink([this](std::string_view text) { printed_ += text; }, "lpt1"));
        // Keypad requests take the case's keys in order, and a key outside the requested range is
        // dropped before the next is tried. With keys 5 and 300 and a range of 0..255, the first
        // request gets 5. The second drops 300 and, with the queue now empty, returns false.
        host_.SetKeypad(
            [this](const std::string&, const std::string&, int minimum, int maximum, int& value) {
                while (!keys_.empty()) {
                    const std::int32_t k = keys_.front();
                    keys_.pop_front();
                    if (k >= minimum && k <= maximum) {
                        value = k;
                        return true;
                    }
                }
                return false;
            });
        // The host never asks a run to stop; RunCase ends runs through its own limits.
        host_.SetStopPredicate([] { return false; });
    }

    void Grade(const TestFile& tests, SubmissionResult& out) {
        // There is one result slot per case, indexed like tests.cases. total adds every weight, so
        // a submission that does not assemble keeps its full total and scores no points.
        out.cases.assign(tests.cases.size(), {});
        for (const TestCase& c : tests.cases)
            out.total += c.weight;
        ListingRecorder listing;
        assembler_.SetListingRecorder(&listing);
        machine_->Reset();
        try {
            // Assembly writes the program into the memory of machine_ and sets its start address;
            // the snapshot taken below keeps both for every case.
            assembler_.Assemble(out.path);
        } catch (const Diagnostic& e) {
            assembler_.SetListingRecorder(nullptr);
            // On an assembly error every case gets the same difference, and no case runs.
            out.error = e.GetMessage(); // it names the line and column
            for (CaseResult& r : out.cases)
                r.differences.push_back("does not assemble: " + out.error);
            return;
        }
        // The recorder is detached on both paths, so the assembler never keeps a pointer to the
        // local listing.
        assembler_.SetListingRecorder(nullptr);
        // The program map built from the listing feeds HintWatch in each case.
        map_ = MapProgram(listing);
        image_.assign(machine_->memory, machine_->memory + sizeof machine_->memory);
        start_ = machine_->startAddress;
        for (std::size_t i = 0; i < tests.cases.size(); ++i) {
            CaseResult& r = out.cases[i];
            // Wall-clock time per case, including setup, run and comparison.
            const auto began = std::chrono::steady_clock::now();
            RunCase(tests.cases[i], r);
            r.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            if (r.passed) {
                ++out.passed;
                out.points += tests.cases[i].weight;
            }
        }
    }

private:
    bool Resolve(const TestPlace& p, std::uint16_t& address) {
        return ResolvePlace(p, assembler_.Symbols(), address);
    }

    // A fresh machine with the program as its build left it.
    void Fresh() {
        Machine& m = *machine_;
        // Ports are cleared and memory is restored from the build image, so the settings and
        // writes of one case never reach the next.
        m.Reset();
        std::memset(m.ports, 0, sizeof m.ports);
        std::memcpy(m.memory, image_.data(), sizeof m.memory);
        m.SetStartAddress(start_);
        // PC to the start as a Build leaves it; RestartAtStart would also
        // index the whole memory for the disassembly view, which grading
        // never shows and which took most of the time.
        m.PC = start_;
        printed_.clear();
        // Printed text and keys left over from an earlier case are dropped.
        keys_.clear();
    }

    void RunCase(const TestCase& c, CaseResult& r) {
        Machine& m = *machine_;
        Fresh();
        std::vector<std::int32_t> keys;
        // A setting with an unknown label fails the case before it runs.
        if (std::string problem = ApplySetup(c, m, assembler_.Symbols(), keys); !problem.empty()) {
            r.differences.push_back(problem);
            return;
        }
        keys_.assign(keys.begin(), keys.end());
        // HintWatch starts from SP as the settings left it.
        HintWatch hints(map_, m.SP);
        // steplimit remains the result when a limit ends the loop without a Diagnostic.
        std::string stop = "steplimit", stopMessage;
        std::atomic<bool> go{true};
        std::uint64_t done = 0;
        // Chunks grow from one instruction, so that a program that leaves
        // its code at once is seen where it left.
        std::uint64_t chunk = 1;
        try {
            // Chunks run 1, 2, 4, and so on up to Chunk instructions, with hints checked after
            // each chunk.
            for (;; chunk = std::min(chunk * 2, Chunk)) {
                // n becomes 0 once maxSteps steps are done, which ends the loop.
                std::uint64_t n = std::min<std::uint64_t>(chunk, c.maxSteps - r.steps);
                if (c.maxTstates) {
                    if (m.tstates >= *c.maxTstates) break;
                    // No instruction takes more than 18 T-states: the chunk
                    // cannot pass the limit by more than one instruction.
                    n = std::min<std::uint64_t>(
                        n, std::max<std::uint64_t>(1, (*c.maxTstates - m.tstates) / 18));
                }
                if (n == 0) break;
                // done is zeroed before each call, so the catch adds only the steps of the
                // interrupted chunk.
                done = 0;
                // go stays true, so RunLoop returns after n instructions or throws a Diagnostic.
                m.RunLoop(go, n, done);
                r.steps += done;
                hints.Check(m);
            }
        } catch (const Diagnostic& e) {
            r.steps += done;
            // HLT and breakpoints become halt and break; any other Diagnostic becomes error, with
            // its message kept.
            stop = e.GetCode() == ErrCode::Halt         ? "halt"
                   : e.GetCode() == ErrCode::Breakpoint ? "break"
                                                        : "error";
            stopMessage = e.GetMessage();
            hints.Check(m);
        }
        bool stopExpected = false;
        for (const TestExpectation& e : c.expected) {
            switch (e.kind) {
            case TestExpectation::Kind::Stop:
                stopExpected = true;
                // Every expectation is checked and adds its own difference, not only those up to
                // the first failure.
                if (stop != e.text)
                    r.differences.push_back("stop: got " + StopText(stop, stopMessage) + ", want " +
                                            e.text);
                break;
            case TestExpectation::Kind::Memory: {
                std::uint16_t a = 0;
                if (!Resolve(e.place, a)) {
                    r.differences.push_back(e.key + ": the program has no label " + e.place.label);
                    break;
                }
                // Bytes are compared from the resolved address onward; a, being 16 bits, wraps
                // from FFFFh to 0000h.
                for (std::uint8_t want : e.bytes) {
                    if (m.memory[a] != want)
                        r.differences.push_back("mem[" + Hex(a, 4) + "]: got " +
                                                Hex(m.memory[a], 2) + ", want " + Hex(want, 2));
                    ++a;
                }
                break;
            }
            case TestExpectation::Kind::Word: {
                std::uint16_t a = 0;
                if (!Resolve(e.place, a)) {
                    r.differences.push_back(e.key + ": the program has no label " + e.place.label);
                    break;
                }
                // Little-endian: the low byte is at a and the high byte at a + 1, with the cast
                // wrapping FFFFh to 0000h. Bytes 34h, 12h give 1234h.
                const unsigned got = m.memory[a] | m.memory[static_cast<std::uint16_t>(a + 1)] << 8;
                if (got != e.value)
                    r.differences.push_back("word[" + Hex(a, 4) + "]: got " + Hex(got, 4) +
                                            ", want " + Hex(e.value, 4));
                break;
            }
            case TestExpectation::Kind::Register: {
                const unsigned got = ReadRegister(m, e.reg);
                // Two-letter names (SP, PC, BC, DE, HL) print four digits; single registers print
                // two.
                const int digits = e.reg.size() == 2 ? 4 : 2;
                if (got != e.value)
                    r.differences.push_back(e.reg + ": got " + Hex(got, digits) + ", want " +
                                            Hex(e.value, digits));
                break;
            }
            case TestExpectation::Kind::Flag: {
                const unsigned got = (m.F & FlagBit(e.reg)) ? 1 : 0;
                if (got != e.value)
                    r.differences.push_back(e.reg + ": got " + std::to_string(got) + ", want " +
                                            std::to_string(e.value));
                break;
            }
            case TestExpectation::Kind::Port: {
                // ReadExpectation refused ports without a number, so the address is always set
                // here.
                const unsigned got = m.ports[*e.place.address];
                if (got != e.value)
                    r.differences.push_back("port[" + Hex(*e.place.address, 2) + "]: got " +
                                            Hex(got, 2) + ", want " + Hex(e.value, 2));
                break;
            }
            case TestExpectation::Kind::Led: {
                const std::string got = LedText(m);
                if (got != e.text)
                    r.differences.push_back("led: got " + Quoted(got) + ", want " + Quoted(e.text));
                break;
            }
            case TestExpectation::Kind::Lpt1:
                // Compares everything printed since Fresh, exactly, character for character.
                if (printed_ != e.text)
                    r.differences.push_back("lpt1: got " + Quoted(printed_) + ", want " +
                                            Quoted(e.text));
                break;
            }
        }
        // Unless the case says otherwise, a program is to end with HLT.
        if (!stopExpected && stop != "halt")
            r.differences.insert(r.differences.begin(),
                                 "stop: got " + StopText(stop, stopMessage) + ", want halt");
        r.passed = r.differences.empty();
        // Hints are kept only for failed cases.
        if (!r.passed) r.hints = hints.Hints();
    }

    // Only error carries its message, trimmed of leading and trailing blanks and escaped for
    // display as "error (MSG)".
    static std::string StopText(const std::string& stop, const std::string& message) {
        if (stop != "error") return stop;
        std::string m = message;
        while (!m.empty() && m.back() == ' ')
            m.pop_back();
        while (!m.empty() && m.front() == ' ')
            m.erase(0, 1);
        return "error (" + DisplayText(m) + ")";
    }

    // Instructions at most between two looks of the hints.
    static constexpr std::uint64_t Chunk = 4096;

    std::unique_ptr<Machine> machine_;
    Assembler assembler_;
    DefaultKitHost host_;
    std::string printed_;
    std::deque<std::int32_t> keys_;
    ProgramMap map_;
    std::vector<std::uint8_t> image_;
    std::uint16_t start_ = 0;
};

} // namespace

// Applies settings in file order, so a later setting of the same register or byte wins. The first
// unknown label ends the loop with a message, and the settings before it have already changed m.
std::string ApplySetup(const TestCase& c, Machine& m, const SymbolTable& symbols,
                       std::vector<std::int32_t>& keys) {
    for (const TestSetting& s : c.settings) {
        switch (s.kind) {
        case TestSetting::Kind::Memory: {
            std::uint16_t a = 0;
            if (!ResolvePlace(s.place, symbols, a))
                return s.key + ": the program has no label " + s.place.label;
            for (std::uint8_t b : s.bytes)
                m.memory[a++] = b;
            break;
        }
        case TestSetting::Kind::Port:
            m.ports[*s.place.address] = static_cast<std::uint8_t>(s.value);
            break;
        case TestSetting::Kind::Keys:
            // Keys are appended, so several keys settings queue up in file order.
            keys.insert(keys.end(), s.keys.begin(), s.keys.end());
            break;
        case TestSetting::Kind::Register:
            WriteRegister(m, s.reg, s.value);
            break;
        }
    }
    return {};
}

void GradeSubmissions(const TestFile& tests, std::vector<SubmissionResult>& results, unsigned jobs,
                      std::optional<std::uint16_t> origin) {
    // An atomic counter hands out submissions, each index exactly once. jobs - 1 worker threads
    // share them with the calling thread, so a jobs of 0 or 1 grades everything on the calling
    // thread.
    std::atomic<std::size_t> nextSubmission{0};
    // A failure in a worker (out of memory) ends the command as the main
    // thread's would, instead of terminating the process.
    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto work = [&] {
        try {
            // Each thread builds its own Grader, so machines, assemblers and kit hosts are never
            // shared; results[i] is written only by the thread that drew i.
            Grader grader(origin);
            for (std::size_t i; (i = nextSubmission.fetch_add(1)) < results.size();)
                grader.Grade(tests, results[i]);
        } catch (...) {
            // Pushing the counter to the end makes the other threads take no further submission.
            nextSubmission = results.size(); // the others stop after their submission
            std::lock_guard lock(failureMutex);
            // Only the first exception is kept; later ones are dropped.
            if (!failure) failure = std::current_exception();
        }
    };
    {
        // The jthreads join when this block ends, before the stored failure is checked.
        std::vector<std::jthread> workers;
        for (unsigned k = 1; k < jobs; ++k)
            workers.emplace_back(work);
        work();
    }
    if (failure) std::rethrow_exception(failure);
}

} // namespace grade
