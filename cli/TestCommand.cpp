#include "cli/TestCommand.h"

#include "asm/Assembler.h"
#include "asm/Listing.h"
#include "asm/ProgramMapping.h"
#include "cli/CliNumbers.h"
#include "cli/JsonWriter.h"
#include "cli/OutputFile.h"
#include "cli/RunCommand.h"
#include "cli/TestFile.h"
#include "core/DefaultKitHost.h"
#include "core/LedSegments.h"
#include "core/Machine.h"
#include "core/RunHints.h"
#include "diag/Diagnostic.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace cli {

namespace {

namespace fs = std::filesystem;

const char* const kUsage =
    "usage: orvanta-cli test TESTFILE SUBMISSION... [options]\n"
    "\n"
    "Runs every case of the test file on every submission, each case in a fresh\n"
    "machine, and prints a table of the results with what differed and a total\n"
    "per submission. A SUBMISSION is a .85 or .asm source or a folder searched\n"
    "for them (with its subfolders).\n"
    "\n"
    "options:\n"
    "  -j N, --jobs N           grade N submissions at a time (default: the number\n"
    "                           of processors)\n"
    "  --report FORMAT FILE     also write the results to FILE as csv, json or\n"
    "                           junit (JUnit XML); may be given more than once\n"
    "  -h, --help               show this help\n"
    "\n"
    "Exit status: 0 every case of every submission passed, 1 a case failed or a\n"
    "submission did not assemble, 2 a usage error or a test file with a mistake\n"
    "(its file, line and what is wrong are printed), 5 an internal failure.\n";

struct UsageProblem : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Report {
    std::string format, path;
};

struct TestOptions {
    std::string testFile;
    std::vector<std::string> submissions;
    unsigned jobs = 0;
    std::vector<Report> reports;
    bool help = false;
};

TestOptions ParseOptions(const std::vector<std::string>& args) {
    TestOptions o;
    std::vector<std::string> positionals;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto next = [&](const char* what) -> const std::string& {
            if (i + 1 >= args.size()) throw UsageProblem(a + " needs " + what);
            return args[++i];
        };
        if (optionsEnd || a.empty() || a[0] != '-' || a == "-") {
            positionals.push_back(a);
        } else if (a == "--") {
            optionsEnd = true;
        } else if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "-j" || a == "--jobs" ||
                   (a.rfind("-j", 0) == 0 && a.size() > 2 && a[1] == 'j')) {
            const std::string value = a.size() > 2 && a[1] == 'j' ? a.substr(2) : next("a number");
            const auto n = ParseNumber(value, 256);
            if (!n || *n == 0)
                throw UsageProblem(a + ": '" + value + "' is not a number from 1 to 256");
            o.jobs = static_cast<unsigned>(*n);
        } else if (a == "--report") {
            Report r;
            r.format = next("a format (csv, json or junit) and a file");
            r.path = next("a file after the format");
            if (r.format != "csv" && r.format != "json" && r.format != "junit")
                throw UsageProblem("--report: '" + r.format + "' is none of csv, json, junit");
            o.reports.push_back(r);
        } else {
            throw UsageProblem("unknown option '" + a + "'");
        }
    }
    if (o.help) return o;
    if (positionals.empty()) throw UsageProblem("a test file is needed");
    o.testFile = positionals.front();
    o.submissions.assign(positionals.begin() + 1, positionals.end());
    if (o.submissions.empty()) throw UsageProblem("no submission given after the test file");
    return o;
}

bool IsSource(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".85" || ext == ".asm";
}

// The sources named, folders searched with their subfolders in name order.
std::vector<std::string> CollectSubmissions(const std::vector<std::string>& named) {
    std::vector<std::string> found;
    for (const std::string& name : named) {
        std::error_code ec;
        const fs::file_status st = fs::status(name, ec);
        if (ec || !fs::exists(st))
            throw UsageProblem("cannot read '" + name + "': no such file or folder");
        if (!fs::is_directory(st)) {
            found.push_back(name);
            continue;
        }
        std::vector<std::string> inFolder;
        for (fs::recursive_directory_iterator
                 it(name, fs::directory_options::skip_permission_denied, ec),
             end;
             !ec && it != end; it.increment(ec)) {
            std::error_code ec2;
            if (it->is_regular_file(ec2) && IsSource(it->path()))
                inFolder.push_back(it->path().string());
        }
        if (ec) throw UsageProblem("cannot read the folder '" + name + "': " + ec.message());
        if (inFolder.empty())
            throw UsageProblem("no .85 or .asm file in the folder '" + name + "'");
        std::sort(inFolder.begin(), inFolder.end());
        found.insert(found.end(), inFolder.begin(), inFolder.end());
    }
    return found;
}

struct CaseResult {
    bool passed = false;
    std::vector<std::string> differences;
    std::vector<std::string> hints;
    std::uint64_t steps = 0;
    double seconds = 0;
};

struct SubmissionResult {
    std::string path;
    std::string error; // the assembly error; every case fails with it
    std::vector<CaseResult> cases;
    std::uint64_t points = 0, total = 0;
    std::size_t passed = 0;
};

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
    std::string text;
    for (std::uint32_t pattern : m.ledDigits) {
        char c = '?';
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

unsigned FlagBit(const std::string& f) {
    if (f == "S") return Machine::FlagS;
    if (f == "Z") return Machine::FlagZ;
    if (f == "AC") return Machine::FlagAC;
    if (f == "P") return Machine::FlagP;
    return Machine::FlagCY;
}

// One grading thread: its own machine, assembler and kit host, nothing
// shared with the other threads but the read-only test file and its own
// results' slots.
class Grader {
public:
    Grader() : machine_(std::make_unique<Machine>()), assembler_(*machine_) {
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
        host_.SetStopPredicate([] { return false; });
    }

    void Grade(const TestFile& tests, SubmissionResult& out) {
        out.cases.assign(tests.cases.size(), {});
        for (const TestCase& c : tests.cases)
            out.total += c.weight;
        ListingRecorder listing;
        assembler_.SetListingRecorder(&listing);
        machine_->Reset();
        try {
            assembler_.Assemble(out.path);
        } catch (const Diagnostic& e) {
            assembler_.SetListingRecorder(nullptr);
            out.error = e.GetMessage(); // it names the line and column
            for (CaseResult& r : out.cases)
                r.differences.push_back("does not assemble: " + out.error);
            return;
        }
        assembler_.SetListingRecorder(nullptr);
        map_ = MapProgram(listing);
        image_.assign(machine_->memory, machine_->memory + sizeof machine_->memory);
        start_ = machine_->startAddress;
        for (std::size_t i = 0; i < tests.cases.size(); ++i) {
            CaseResult& r = out.cases[i];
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
    // The address of a place, or why there is none.
    bool Resolve(const TestPlace& p, std::uint16_t& address) {
        if (p.address) {
            address = *p.address;
            return true;
        }
        SymbolTable& symbols = const_cast<SymbolTable&>(assembler_.Symbols());
        if (!symbols.Lookup(p.label)) return false;
        address = static_cast<std::uint16_t>(symbols.LastValue());
        return true;
    }

    // A fresh machine with the program as its build left it.
    void Fresh() {
        Machine& m = *machine_;
        m.Reset();
        std::memset(m.ports, 0, sizeof m.ports);
        std::memcpy(m.memory, image_.data(), sizeof m.memory);
        m.SetStartAddress(start_);
        // PC to the start as a Build leaves it; RestartAtStart would also
        // index the whole memory for the disassembly view, which grading
        // never shows and which took most of the time.
        m.PC = start_;
        printed_.clear();
        keys_.clear();
    }

    void RunCase(const TestCase& c, CaseResult& r) {
        Machine& m = *machine_;
        Fresh();
        for (const TestSetting& s : c.settings) {
            switch (s.kind) {
            case TestSetting::Kind::Memory: {
                std::uint16_t a = 0;
                if (!Resolve(s.place, a)) {
                    r.differences.push_back(s.key + ": the program has no label " + s.place.label);
                    return;
                }
                for (std::uint8_t b : s.bytes)
                    m.memory[a++] = b;
                break;
            }
            case TestSetting::Kind::Port:
                m.ports[*s.place.address] = static_cast<std::uint8_t>(s.value);
                break;
            case TestSetting::Kind::Keys:
                keys_.insert(keys_.end(), s.keys.begin(), s.keys.end());
                break;
            case TestSetting::Kind::Register:
                WriteRegister(m, s.reg, s.value);
                break;
            }
        }
        HintWatch hints(map_, m.SP);
        std::string stop = "steplimit", stopMessage;
        std::atomic<bool> go{true};
        std::uint64_t done = 0;
        // Chunks grow from one instruction, so that a program that leaves
        // its code at once is seen where it left.
        std::uint64_t chunk = 1;
        try {
            for (;; chunk = std::min(chunk * 2, Chunk)) {
                std::uint64_t n = std::min<std::uint64_t>(chunk, c.maxSteps - r.steps);
                if (c.maxTstates) {
                    if (m.tstates >= *c.maxTstates) break;
                    // No instruction takes more than 18 T-states: the chunk
                    // cannot pass the limit by more than one instruction.
                    n = std::min<std::uint64_t>(
                        n, std::max<std::uint64_t>(1, (*c.maxTstates - m.tstates) / 18));
                }
                if (n == 0) break;
                done = 0;
                m.RunLoop(go, n, done);
                r.steps += done;
                hints.Check(m);
            }
        } catch (const Diagnostic& e) {
            r.steps += done;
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
                const unsigned got = m.memory[a] | m.memory[static_cast<std::uint16_t>(a + 1)] << 8;
                if (got != e.value)
                    r.differences.push_back("word[" + Hex(a, 4) + "]: got " + Hex(got, 4) +
                                            ", want " + Hex(e.value, 4));
                break;
            }
            case TestExpectation::Kind::Register: {
                const unsigned got = ReadRegister(m, e.reg);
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
        if (!r.passed) r.hints = hints.Hints();
    }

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

// ------------------------------------------------------------------ output

// Width on the terminal: UTF-8 characters, not bytes.
std::size_t Shown(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

std::string Pad(const std::string& s, std::size_t width) {
    const std::size_t shown = Shown(s);
    return s + std::string(width > shown ? width - shown : 0, ' ');
}

void PrintTable(const TestFile& tests, const std::vector<SubmissionResult>& results) {
    std::size_t wSub = std::strlen("SUBMISSION"), wCase = std::strlen("CASE");
    for (const SubmissionResult& s : results)
        wSub = std::max(wSub, Shown(DisplayText(s.path)));
    for (const TestCase& c : tests.cases)
        wCase = std::max(wCase, Shown(DisplayText(c.name)));
    const std::string indent(wSub + wCase + 4 + 6, ' ');
    std::printf("%s  %s  RESULT  DETAILS\n", Pad("SUBMISSION", wSub).c_str(),
                Pad("CASE", wCase).c_str());
    for (const SubmissionResult& s : results) {
        for (std::size_t i = 0; i < tests.cases.size(); ++i) {
            const CaseResult& r = s.cases[i];
            std::vector<std::string> details = r.differences;
            for (const std::string& h : r.hints)
                details.push_back("hint: " + h);
            std::string row = Pad(DisplayText(s.path), wSub) + "  " +
                              Pad(DisplayText(tests.cases[i].name), wCase) + "  " +
                              (r.passed ? "pass  " : "FAIL  ");
            if (details.empty()) {
                while (!row.empty() && row.back() == ' ')
                    row.pop_back();
                std::printf("%s\n", row.c_str());
                continue;
            }
            std::printf("%s  %s\n", row.c_str(), DisplayText(details[0]).c_str());
            for (std::size_t k = 1; k < details.size(); ++k)
                std::printf("%s  %s\n", indent.c_str(), DisplayText(details[k]).c_str());
        }
    }
    std::printf("\nTOTALS\n");
    for (const SubmissionResult& s : results)
        std::printf("%s  %zu of %zu cases passed, %llu of %llu points\n",
                    Pad(DisplayText(s.path), wSub).c_str(), s.passed, s.cases.size(),
                    static_cast<unsigned long long>(s.points),
                    static_cast<unsigned long long>(s.total));
}

std::string Csv(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string Joined(const CaseResult& r) {
    std::string text;
    for (const std::string& d : r.differences)
        text += (text.empty() ? "" : "; ") + d;
    for (const std::string& h : r.hints)
        text += (text.empty() ? "hint: " : "; hint: ") + h;
    return text;
}

std::string CsvReport(const TestFile& tests, const std::vector<SubmissionResult>& results) {
    std::string out = "submission,case,result,weight,details\n";
    for (const SubmissionResult& s : results)
        for (std::size_t i = 0; i < tests.cases.size(); ++i)
            out += Csv(s.path) + "," + Csv(tests.cases[i].name) + "," +
                   (s.cases[i].passed ? "pass" : "fail") + "," +
                   std::to_string(tests.cases[i].weight) + "," + Csv(Joined(s.cases[i])) + "\n";
    return out;
}

std::string JsonReport(const TestFile& tests, const std::vector<SubmissionResult>& results) {
    JsonWriter j;
    j.BeginObject().Key("testfile").Value(tests.path).Key("submissions").BeginArray();
    for (const SubmissionResult& s : results) {
        j.BeginObject().Key("file").Value(s.path).Key("error");
        if (s.error.empty())
            j.Null();
        else
            j.Value(s.error);
        j.Key("passed").Value(static_cast<std::int64_t>(s.passed));
        j.Key("points").Value(static_cast<std::int64_t>(s.points));
        j.Key("total").Value(static_cast<std::int64_t>(s.total));
        j.Key("cases").BeginArray();
        for (std::size_t i = 0; i < tests.cases.size(); ++i) {
            const CaseResult& r = s.cases[i];
            j.BeginObject().Key("name").Value(tests.cases[i].name);
            j.Key("result").Value(r.passed ? "pass" : "fail");
            j.Key("weight").Value(static_cast<std::int64_t>(tests.cases[i].weight));
            j.Key("steps").Value(static_cast<std::int64_t>(r.steps));
            j.Key("differences").BeginArray();
            for (const std::string& d : r.differences)
                j.Value(d);
            j.EndArray().Key("hints").BeginArray();
            for (const std::string& h : r.hints)
                j.Value(h);
            j.EndArray().EndObject();
        }
        j.EndArray().EndObject();
    }
    j.EndArray().EndObject();
    return j.Text() + "\n";
}

// Text for XML: escaped, and what XML 1.0 cannot hold (control characters,
// bytes that are not UTF-8) written as DisplayText writes them.
std::string Xml(const std::string& s) {
    std::string out;
    for (char c : DisplayText(s)) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string JunitReport(const TestFile& tests, const std::vector<SubmissionResult>& results) {
    std::size_t all = 0, failures = 0;
    for (const SubmissionResult& s : results) {
        all += s.cases.size();
        failures += s.cases.size() - s.passed;
    }
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<testsuites name=\"" + Xml(tests.path) + "\" tests=\"" + std::to_string(all) +
           "\" failures=\"" + std::to_string(failures) + "\">\n";
    for (const SubmissionResult& s : results) {
        double seconds = 0;
        for (const CaseResult& r : s.cases)
            seconds += r.seconds;
        char time[32];
        std::snprintf(time, sizeof time, "%.6f", seconds);
        out += "  <testsuite name=\"" + Xml(s.path) + "\" tests=\"" +
               std::to_string(s.cases.size()) + "\" failures=\"" +
               std::to_string(s.cases.size() - s.passed) + "\" errors=\"0\" time=\"" + time +
               "\">\n";
        out += "    <properties><property name=\"points\" value=\"" + std::to_string(s.points) +
               " of " + std::to_string(s.total) + "\"/></properties>\n";
        for (std::size_t i = 0; i < tests.cases.size(); ++i) {
            const CaseResult& r = s.cases[i];
            std::snprintf(time, sizeof time, "%.6f", r.seconds);
            out += "    <testcase name=\"" + Xml(tests.cases[i].name) + "\" classname=\"" +
                   Xml(s.path) + "\" time=\"" + time + "\"";
            if (r.passed) {
                out += "/>\n";
                continue;
            }
            const std::string first = r.differences.empty() ? "failed" : r.differences.front();
            std::string body;
            for (const std::string& d : r.differences)
                body += Xml(d) + "\n";
            for (const std::string& h : r.hints)
                body += "hint: " + Xml(h) + "\n";
            out += ">\n      <failure message=\"" + Xml(first) + "\" type=\"" +
                   (s.error.empty() ? "mismatch" : "assembly") + "\">" + body +
                   "</failure>\n    </testcase>\n";
        }
        out += "  </testsuite>\n";
    }
    out += "</testsuites>\n";
    return out;
}

} // namespace

int TestCommand(const std::vector<std::string>& args) {
    TestOptions options;
    TestFile tests;
    std::vector<SubmissionResult> results;
    try {
        options = ParseOptions(args);
        if (options.help) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        tests = ReadTestFile(options.testFile);
        for (const Report& r : options.reports) {
            const std::string reason = CheckOutputFile(r.path);
            if (!reason.empty())
                throw UsageProblem("--report: cannot write '" + r.path + "': " + reason);
        }
        for (const std::string& p : CollectSubmissions(options.submissions))
            results.push_back({p, {}, {}, 0, 0, 0});
    } catch (const UsageProblem& e) {
        std::fprintf(stderr, "orvanta-cli: test: %s\n(see orvanta-cli test --help)\n",
                     DisplayText(e.what()).c_str());
        return ExitUsage;
    } catch (const TestFileError& e) {
        std::fprintf(stderr, "orvanta-cli: %s\n", DisplayText(e.what()).c_str());
        return ExitUsage;
    }

    unsigned jobs = options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, results.size()));
    std::atomic<std::size_t> nextSubmission{0};
    // A failure in a worker (out of memory) ends the command as the main
    // thread's would, instead of terminating the process.
    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto work = [&] {
        try {
            Grader grader;
            for (std::size_t i; (i = nextSubmission.fetch_add(1)) < results.size();)
                grader.Grade(tests, results[i]);
        } catch (...) {
            nextSubmission = results.size(); // the others stop after their submission
            std::lock_guard lock(failureMutex);
            if (!failure) failure = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> workers;
        for (unsigned k = 1; k < jobs; ++k)
            workers.emplace_back(work);
        work();
    }
    if (failure) std::rethrow_exception(failure);

    PrintTable(tests, results);
    FlushStdout();
    int status = 0;
    for (const SubmissionResult& s : results)
        if (s.passed != s.cases.size()) status = ExitTestFailed;
    for (const Report& r : options.reports) {
        const std::string text = r.format == "csv"    ? CsvReport(tests, results)
                                 : r.format == "json" ? JsonReport(tests, results)
                                                      : JunitReport(tests, results);
        const std::string failure = WriteOutputFile(r.path, text);
        if (!failure.empty()) {
            std::fprintf(stderr, "orvanta-cli: --report: cannot write '%s': %s\n",
                         DisplayText(r.path).c_str(), failure.c_str());
            status = ExitInternal;
        }
    }
    return status;
}

} // namespace cli
