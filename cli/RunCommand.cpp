#include "cli/RunCommand.h"

#include "asm/Assembler.h"
#include "asm/Listing.h"
#include "asm/ProgramMapping.h"
#include "cli/AssembleCommand.h"
#include "cli/CliNumbers.h"
#include "cli/JsonWriter.h"
#include "cli/KitCli.h"
#include "cli/OutputFile.h"
#include "cli/PrintSpool.h"
#include "cli/RunOptions.h"
#include "core/BreakpointList.h"
#include "core/DefaultKitHost.h"
#include "core/Kit.h"
#include "core/Machine.h"
#include "core/Registers.h"
#include "core/RunController.h"
#include "core/RunHints.h"
#include "debuginfo/DebugInfo.h"
#include "debuginfo/TemporaryFiles.h"
#include "diag/Diagnostic.h"
#include "image/IntelHex.h"
#include "isa/Ascii.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace cli {

namespace {

// "registers": the registers by name, as the trace and the result write them.
void WriteRegisters(JsonWriter& j, const Machine& m) {
    j.Key("registers").BeginObject();
    for (const RegisterField& field : RegisterFields)
        j.Key(field.name).Value(field.Get(m));
    j.EndObject();
}

// Set by Ctrl+C: the run stops between two instructions, and a serial
// receive, a print or a delay under way gives up.
std::atomic<bool> interrupted{false};
extern "C" void OnInterrupt(int) {
    interrupted.store(true);
}

// Set on the run thread when standard output failed: the run stops, and the
// exit reports why.
std::atomic<bool> outputFailed{false};

// Standard output took no more (error: why): the run ends at once, and the
// exit reports it.
[[noreturn]] void StdoutFailed(int error) {
    NoteStdoutError(error);
    outputFailed.store(true);
    throw Diagnostic(Diagnostic::KindError, 0, "cannot write standard output");
}

// Everything one run works on.
// Where run writes the debug information of a source whose folder cannot be
// written (sample programs of an installed package): a private temporary
// folder, removed with the session.
// The same holds for a source named through a folder of the system's own
// (/proc/self/fd/0, /dev/stdin): nothing is written there.
class PrivateDebugFile {
public:
    PrivateDebugFile() = default;
    PrivateDebugFile(const PrivateDebugFile&) = delete;
    PrivateDebugFile& operator=(const PrivateDebugFile&) = delete;
    ~PrivateDebugFile() {
        if (folder_.empty()) return;
        ::unlink(path_.c_str());
        ::rmdir(folder_.c_str());
        TemporaryFiles::Forget(pathSlot_);
        TemporaryFiles::Forget(folderSlot_);
    }
    // The path to use for source, or "" for the usual one beside it.
    const std::string& For(const std::string& source) {
        const auto slash = source.rfind('/');
        const std::string dir = SourceFolder(source);
        if (SystemFolderReason(dir).empty() && ::access(dir.c_str(), W_OK | X_OK) == 0)
            return path_;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvanta-run-XXXXXX";
        TemporaryFiles::SignalsHeld held;
        if (!::mkdtemp(pattern.data()))
            return path_; // the usual error names the file beside the source
        folder_ = pattern;
        path_ =
            folder_ + "/" + source.substr(slash == std::string::npos ? 0 : slash + 1) + ".debug";
        folderSlot_ = TemporaryFiles::Remember(folder_, true);
        pathSlot_ = TemporaryFiles::Remember(path_);
        return path_;
    }

private:
    std::string folder_;
    std::string path_;
    int folderSlot_ = -1, pathSlot_ = -1;
};

struct RunSession {
    explicit RunSession(const RunOptions& o) : options(o), keys(o.keys.value_or("")) {
        machine.SetKitHost(&host);
        assembler.SetListingRecorder(&listing);
    }
    const RunOptions& options;
    Machine machine;
    BreakpointList breakpoints{machine};
    DefaultKitHost host;
    ScriptedKeys keys;
    PrintSpool printed;      // LPT1 text for the JSON result
    ListingRecorder listing; // where the program's lines went, for the hints
    Assembler assembler{machine};
    Kit kit{machine};
    KitProfile profile; // --kit
    DebugInfo debug;
    PrivateDebugFile privateDebug;
};

// The source did not assemble; reported like orvanta-cli assemble does.
struct AssemblyFailed {
    std::string path;
    Diagnostic error;
};

// --break :LINE, through the debug information of the assembled source.
std::uint16_t SourceLineAddress(const RunSession& s, const std::string& value, int& sourceLine) {
    const std::string digits = value.substr(1);
    const auto line = ParseNumber(digits, 0x7FFFFFFF);
    if (digits.empty() || !line)
        throw UsageError("--break " + value + ": '" + digits + "' is not a source line");
    sourceLine = static_cast<int>(*line);
    try {
        return s.debug.LineToAddress(sourceLine);
    } catch (const Diagnostic&) {
        throw UsageError("--break " + value + ": source line " + std::to_string(*line) +
                         " has no instruction");
    }
}

// The kit devices from the options.
void ConfigureKit(RunSession& s) {
    const RunOptions& o = s.options;
    if (o.kit) {
        s.kit.Use(s.profile);
        s.kit.Board().SetSwitches(o.switches.value_or(0));
        std::vector<Kit::TimedPress> timed;
        for (const RunOptions::KeyPress& p : o.presses)
            if (p.inTStates) timed.push_back({s.machine.tstates + p.when, p.key});
        s.kit.SchedulePresses(std::move(timed));
    }
    if (!o.com1.empty()) s.host.SetSerialPath("COM1", o.com1);
    if (!o.com2.empty()) s.host.SetSerialPath("COM2", o.com2);
    s.host.SetNoDelay(o.noDelay);
    s.host.SetKeypad([&keys = s.keys](const std::string&, const std::string&, int minimum,
                                      int maximum,
                                      int& value) { return keys.Ask(minimum, maximum, value); });
    if (o.lpt1.empty() || o.lpt1 == "-") {
        if (o.json) {
            s.host.SetPrinter(LptPrinter::ToSink(
                [&printed = s.printed](std::string_view text) {
                    if (!printed.Append(text))
                        throw Diagnostic(Diagnostic::KindError, ErrCode::PrintFailed,
                                         LptPrinter::FailureText("lpt1"));
                },
                "lpt1"));
        } else {
            s.host.SetPrinter(LptPrinter::ToSink(
                [](std::string_view text) {
                    std::fwrite(text.data(), 1, text.size(), stdout);
                    if (!FlushStdout()) StdoutFailed(StdoutError());
                },
                "standard output"));
        }
    } else if (o.lpt1.rfind("lp:", 0) == 0) {
        s.host.SetPrinter(LptPrinter::ToPrintQueue(o.lpt1.substr(3)));
    } else {
        s.host.SetPrinter(LptPrinter::ToPath(o.lpt1));
    }
}

// --load reads at most 65,537 bytes from any file (a device or FIFO too):
// one more than memory holds, to tell that it is too large.
void LoadFile(Machine& m, const StateAction& a) {
    const std::string name = "'" + a.file + "'";
    const int fd = ::open(a.file.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw UsageError("--load: cannot read " + name + ": " + std::strerror(errno));
    std::string bytes(65537, '\0');
    std::size_t size = 0;
    int error = 0;
    while (size < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + size, bytes.size() - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        size += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (error) throw UsageError("--load: cannot read " + name + ": " + std::strerror(error));
    if (size > 65536) throw UsageError("--load: " + name + " is larger than the 65536-byte memory");
    std::uint16_t address = a.address;
    for (std::size_t i = 0; i < size; ++i)
        m.memory[address++] = static_cast<std::uint8_t>(bytes[i]);
}

// --load-hex: the whole file is checked before a byte is stored. Like
// --load it reads any file (a FIFO too), at most IntelHex::MaxFileBytes.
void LoadHexFile(Machine& m, const StateAction& a) {
    try {
        IntelHex::ReadFile(a.file, a.file, false).ApplyTo(m.memory);
    } catch (const Diagnostic& e) {
        throw UsageError("--load-hex: " + e.GetMessage());
    }
}

void SetRegister(Machine& m, const StateAction& a) {
    if (const RegisterField* field = FindRegister(a.reg))
        field->Set(m, a.value);
    else if (a.reg == "BC")
        m.SetBC(a.value);
    else if (a.reg == "DE")
        m.SetDE(a.value);
    else if (a.reg == "HL")
        m.SetHL(a.value);
}

// Reset, then Build of the program source (PC at its start address), then
// --load and --set in order, then the breakpoints.
void Prepare(RunSession& s) {
    s.machine.Reset();
    if (s.options.positionals.size() > 1)
        throw UsageError("run: one source file only, got '" + s.options.positionals[1] +
                         "' as well");
    const bool haveSource = !s.options.positionals.empty();
    if (haveSource) {
        const std::string& path = s.options.positionals.front();
        s.assembler.SetDefaultOrigin(s.options.origin);
        try {
            AssembleSource(s.machine, s.assembler, s.debug, path, s.privateDebug.For(path));
        } catch (const Diagnostic& e) {
            throw AssemblyFailed{path, e};
        }
    }
    for (const StateAction& a : s.options.actions) {
        if (a.kind == StateAction::Kind::Load)
            LoadFile(s.machine, a);
        else if (a.kind == StateAction::Kind::LoadHex)
            LoadHexFile(s.machine, a);
        else
            SetRegister(s.machine, a);
    }
    WatchSymbols symbols;
    if (haveSource) {
        const SymbolTable& table = s.assembler.Symbols();
        for (int i = 0; i < table.Count(); ++i)
            symbols.emplace(table.Name(i), table.Value(i));
    }
    for (const std::string& b : s.options.breaks) {
        const BreakSpec spec = SplitBreak(b);
        std::shared_ptr<const WatchExpression> condition;
        if (spec.condition) {
            WatchExpressionError error;
            auto compiled = WatchExpression::Compile(*spec.condition, symbols, error);
            if (!compiled)
                throw UsageError("--break " + b + ": condition " + error.Text() +
                                 (haveSource ? "" : " (labels need a source file)"));
            condition = std::make_shared<const WatchExpression>(std::move(*compiled));
        }
        const std::string& where = spec.where;
        if (where[0] == ':') {
            if (!haveSource)
                throw UsageError("--break " + b + ": a source line needs a source file to run");
            int line = 0;
            const std::uint16_t address = SourceLineAddress(s, where, line);
            s.breakpoints.AddBreakpoint(address, line, true, condition);
            continue;
        }
        if (ascii::IsWordStart(where[0])) {
            const auto label = symbols.find(where);
            if (label == symbols.end())
                throw UsageError("--break " + b + ": '" + where + "' is " +
                                 (haveSource ? "no label of the source"
                                             : "a label, which needs a source file to run"));
            s.breakpoints.AddBreakpoint(label->second, -1, true, condition);
            continue;
        }
        s.breakpoints.AddBreakpoint(static_cast<std::uint16_t>(*ParseNumber(where, 0xFFFF)), -1,
                                    true, condition);
    }
}

// address, disassembly, then registers and flags after the instruction: a
// text line, or with --json one JSON object a line (before the result).
class Tracer {
public:
    Tracer(bool json, const Kit& kit) : json_(json), kit_(kit) {}
    void Before(Machine& m) {
        address_ = m.PC;
        text_ = m.Disassemble(m.PC, "");
        tstates_ = m.tstates;
        sod_ = m.irq.sod;
        // IN and OUT that reach a kit chip name it.
        const std::uint8_t op = m.memory[m.PC];
        chip_.clear();
        if (op == 0xD3 || op == 0xDB)
            chip_ = kit_.PortName(m.memory[static_cast<std::uint16_t>(m.PC + 1)]);
    }
    void After(const Machine& m) {
        const unsigned f = m.F;
        const auto tstates = static_cast<std::int64_t>(m.tstates - tstates_);
        // A step that accepted an interrupt is its own line.
        if (m.irq.last.line != InterruptLine::None) text_ = m.irq.last.Text();
        const bool sodChanged = m.irq.sod != sod_;
        if (json_) {
            JsonWriter j;
            j.BeginObject().Key("trace").BeginObject();
            j.Key("address").Value(address_).Key("instruction").Value(text_);
            WriteRegisters(j, m);
            j.Key("tstates").Value(tstates);
            if (sodChanged) j.Key("sod").Value(m.irq.sod ? 1 : 0);
            if (!chip_.empty() && m.irq.last.line == InterruptLine::None)
                j.Key("chip").Value(chip_);
            j.EndObject().EndObject();
            errno = 0;
            std::printf("%s\n", j.Text().c_str());
        } else {
            // The registers but PC (the line's address) and F, which ends
            // the line with its flags.
            std::string registers;
            for (const RegisterField& field : RegisterFields) {
                if (field.word == &Registers::PC || field.byte == &Registers::F) continue;
                char text[16];
                std::snprintf(text, sizeof text, "%s=%0*X ", field.name,
                              static_cast<int>(field.Bits() / 4), field.Get(m));
                registers += text;
            }
            std::string chip;
            if (!chip_.empty() && m.irq.last.line == InterruptLine::None) chip = "  ; " + chip_;
            errno = 0;
            std::printf("%04X  %-14s %sF=%02X S=%u Z=%u AC=%u P=%u CY=%u T=%lld%s\n", address_,
                        text_.c_str(), registers.c_str(), f, f >> 7 & 1, f >> 6 & 1, f >> 4 & 1,
                        f >> 2 & 1, f & 1, static_cast<long long>(tstates), chip.c_str());
        }
        // A full disk or a closed pipe must not leave the run tracing into
        // nothing forever.
        if (sodChanged) std::printf("SOD=%d\n", m.irq.sod ? 1 : 0);
        if (std::ferror(stdout)) StdoutFailed(errno);
    }

private:
    bool json_;
    const Kit& kit_;
    std::string chip_; // the kit chip an IN or OUT reaches
    unsigned address_ = 0;
    std::string text_;
    std::uint64_t tstates_ = 0; // the total before the instruction
    bool sod_ = false;
};

// "interrupts": the interrupt state, last in the result when they are on.
void WriteInterrupts(JsonWriter& j, const Machine& m) {
    j.Key("interrupts").BeginObject();
    j.Key("ie").Value(m.irq.ie ? 1 : 0);
    j.Key("masks").Value(m.irq.masks);
    j.Key("pending").Value(m.irq.Pending());
    j.Key("sid").Value(m.irq.sid ? 1 : 0);
    j.Key("sod").Value(m.irq.sod ? 1 : 0);
    j.EndObject();
}

// "kit": the board's LEDs and switches, the digits and the chips' registers.
void WriteKit(JsonWriter& j, const Machine& m, Kit& kit) {
    j.Key("kit").BeginObject();
    j.Key("profile").Value(kit.Profile().name);
    j.Key("leds").Value(kit.Board().Leds());
    j.Key("switches").Value(kit.Board().Switches());
    j.Key("upperLeds").Value(kit.Board().UpperLeds());
    j.Key("beeper").Value(kit.Board().BeeperHz());
    j.Key("digits").BeginArray();
    for (std::uint32_t d : m.ledDigits)
        j.Value(static_cast<std::int64_t>(d & 0xFF));
    j.EndArray();
    j.Key("chips").BeginObject();
    if (const Chip8255* p = kit.Ppi()) {
        j.Key("8255").BeginObject();
        j.Key("control").Value(p->ControlWord());
        j.Key("a").Value(p->LatchA()).Key("b").Value(p->LatchB()).Key("c").Value(p->LatchC());
        j.EndObject();
    }
    if (const Chip8253* p = kit.Pit()) {
        j.Key("8253").BeginArray();
        for (int i = 0; i < 3; ++i) {
            const KitCounter& c = p->Timer(i).counter;
            j.BeginObject();
            j.Key("mode").Value(c.mode).Key("bcd").Value(c.bcd ? 1 : 0);
            j.Key("count").Value(c.Value()).Key("out").Value(c.out ? 1 : 0);
            j.EndObject();
        }
        j.EndArray();
    }
    if (const Chip8279* p = kit.Kdc()) {
        j.Key("8279").BeginObject();
        j.Key("status").Value(p->Status());
        j.Key("fifo").BeginArray();
        for (std::uint8_t k : p->Fifo())
            j.Value(k);
        j.EndArray();
        j.Key("display").BeginArray();
        for (std::uint8_t b : p->DisplayRam())
            j.Value(b);
        j.EndArray();
        j.EndObject();
    }
    if (const Chip8155* p = kit.Riot()) {
        j.Key("8155").BeginObject();
        j.Key("command").Value(p->CommandWord());
        j.Key("a").Value(p->LatchA()).Key("b").Value(p->LatchB()).Key("c").Value(p->LatchC());
        j.Key("timer").Value(p->Timer().counter.Value());
        j.Key("out").Value(p->Timer().counter.out ? 1 : 0);
        j.EndObject();
    }
    j.EndObject();
    j.EndObject();
}

// The result object; with lpt1, its "lpt1" field streamed from the spool.
void PrintStateJson(const Machine& m, const RunEnd& end, PrintSpool* lpt1,
                    const std::vector<std::string>& hints, std::optional<std::uint64_t> history,
                    Kit* kit) {
    JsonWriter j;
    j.BeginObject().Key("stop");
    if (end.stop) {
        j.BeginObject()
            .Key("kind")
            .Value(end.stop->GetKind())
            .Key("code")
            .Value(end.stop->GetCode())
            .Key("message")
            .Value(end.stop->GetMessage())
            .EndObject();
    } else {
        j.Null();
    }
    j.Key("steps").Value(static_cast<std::int64_t>(end.steps));
    WriteRegisters(j, m);
    std::size_t lpt1At = std::string::npos;
    if (lpt1) {
        j.Key("lpt1");
        lpt1At = j.Text().size();
        j.Value(""); // stands for the spooled text
    }
    j.Key("ports").BeginArray();
    for (std::uint8_t p : m.ports)
        j.Value(p);
    j.EndArray();
    j.Key("led").BeginArray();
    for (std::uint32_t d : m.ledDigits)
        j.Value(d);
    j.EndArray();
    j.Key("tstates").Value(static_cast<std::int64_t>(m.tstates));
    if (m.irq.on) WriteInterrupts(j, m);
    j.Key("hints").BeginArray();
    for (const std::string& h : hints)
        j.Value(h);
    j.EndArray();
    if (history) j.Key("history").Value(static_cast<std::int64_t>(*history));
    if (kit) WriteKit(j, m, *kit);
    j.EndObject();
    const std::string& text = j.Text();
    if (!lpt1) {
        std::printf("%s\n", text.c_str());
        return;
    }
    std::fwrite(text.data(), 1, lpt1At, stdout);
    if (!lpt1->WriteJsonString(stdout))
        throw std::runtime_error("the printed text could not be read back from its temporary file");
    std::printf("%s\n", text.c_str() + lpt1At + 2);
}

int Execute(RunSession& s) {
    RunController controller(s.machine, s.breakpoints);
    Tracer tracer(s.options.json, s.kit);
    // The hints look at the machine between chunks on the run thread, and
    // once more after the thread has ended.
    const ProgramMap map = MapProgram(s.listing);
    HintWatch hints(map, s.machine.SP);
    RunController::Callbacks cb;
    if (s.options.trace) {
        cb.beforeStep = [&tracer](Machine& m) { tracer.Before(m); };
        cb.afterStep = [&tracer](Machine& m) { tracer.After(m); };
    }
    // Presses counted in steps come after the step that completes their
    // count; the run then goes step by step (as with --trace) until the last.
    std::vector<RunOptions::KeyPress> stepPresses;
    for (const RunOptions::KeyPress& p : s.options.presses)
        if (!p.inTStates) stepPresses.push_back(p);
    std::uint64_t stepsDone = 0;
    const auto pressDue = [&s, &stepPresses, &stepsDone] {
        for (auto it = stepPresses.begin(); it != stepPresses.end();) {
            if (it->when > stepsDone) {
                ++it;
                continue;
            }
            s.kit.Board().PressKey(it->key);
            it = stepPresses.erase(it);
        }
    };
    pressDue();
    if (!stepPresses.empty()) {
        cb.afterStep = [&tracer, trace = s.options.trace, &stepsDone, &pressDue](Machine& m) {
            if (trace) tracer.After(m);
            ++stepsDone;
            pressDue();
        };
        if (!cb.beforeStep) cb.beforeStep = [](Machine&) {};
    }
    cb.afterChunk = [&hints](Machine& m) { hints.Check(m); };
    controller.SetCallbacks(std::move(cb));
    controller.SetStepLimit(s.options.maxSteps.value_or(RunController::NoLimit));
    if (s.options.clockMHz) controller.SetClock(*s.options.clockMHz * 1e6);
    controller.SetInterrupts(s.options.interrupts);
    controller.SetInterruptSchedule(s.options.interruptRequests);
    // --back needs at least its own count kept.
    if (s.options.history || s.options.back)
        controller.SetHistoryLimit(
            static_cast<std::size_t>(s.options.history.value_or(*s.options.back)));
    if (s.options.sid) s.machine.interruptLines.SetSid(*s.options.sid);
    // Before the first instruction RIM reads SID as given.
    s.machine.irq.sid = s.options.sid.value_or(false);
    // Polled by blocking services on the executing thread: after Ctrl+C the
    // wait gives up and the run ends before the next instruction.
    s.host.SetStopPredicate([&controller] {
        if (interrupted.load()) controller.Stop();
        return controller.StopRequested();
    });
    interrupted = false;
    outputFailed = false;
    const auto oldInterrupt = std::signal(SIGINT, OnInterrupt);
    // As Run does: the first instruction runs before the breakpoints are
    // placed; without breakpoints this is a plain run of Step until a stop.
    controller.Run();
    while (controller.IsRunThreadActive()) {
        if (interrupted) controller.Stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    controller.Join();
    std::signal(SIGINT, oldInterrupt);
    s.host.SetStopPredicate({});
    RunEnd end = controller.LastEnd();
    hints.Check(s.machine);
    if (const std::uint64_t back = s.options.back.value_or(0); back > 0) {
        if (!controller.StepBack(back)) {
            std::fprintf(stderr,
                         "orvanta-cli: --back: the history holds %llu instructions, fewer "
                         "than %llu\n",
                         static_cast<unsigned long long>(controller.HistoryDepth()),
                         static_cast<unsigned long long>(back));
            return ExitUsage;
        }
        // What a run stopped that many instructions earlier by its step
        // limit reports.
        end.reason = RunEnd::Reason::StepLimit;
        end.stop.reset();
        end.steps = end.steps > back ? end.steps - back : 0;
    }

    FlushStdout();
    // The result is printed whether or not the memory could be written.
    std::string memoryFailure;
    if (!s.options.memoryOut.empty())
        memoryFailure = WriteOutputFile(
            s.options.memoryOut, std::string_view(reinterpret_cast<const char*>(s.machine.memory),
                                                  sizeof s.machine.memory));
    const bool printedToJson = s.options.lpt1.empty() || s.options.lpt1 == "-";
    if (s.options.json) {
        std::optional<std::uint64_t> history;
        if (s.options.history) history = controller.HistoryDepth();
        PrintStateJson(s.machine, end, printedToJson ? &s.printed : nullptr, hints.Hints(), history,
                       s.options.kit ? &s.kit : nullptr);
    } else {
        if (end.stop) {
            std::printf("%s\n", end.stop->GetMessage().c_str());
        } else if (interrupted) {
            std::printf("Interrupted after %llu instructions\n",
                        static_cast<unsigned long long>(end.steps));
        } else {
            std::printf("Step limit reached after %llu instructions\n",
                        static_cast<unsigned long long>(end.steps));
        }
        std::printf("%s\n", LedArt(s.machine.ledDigits).c_str());
    }
    FlushStdout();
    if (s.options.hints)
        for (const std::string& h : hints.Hints())
            std::fprintf(stderr, "hint: %s\n", h.c_str());
    if (!memoryFailure.empty())
        std::fprintf(stderr, "orvanta-cli: --memory-out: cannot write '%s': %s\n",
                     DisplayText(s.options.memoryOut).c_str(), memoryFailure.c_str());
    // However the stop came about (a serial transfer or a print cancelled by
    // it), Ctrl+C is the reason the run ended.
    if (interrupted) return ExitInterrupted;
    if (outputFailed) return ExitInternal;
    if (!end.stop) return ExitStepLimit;
    return end.stop->GetKind() == Diagnostic::KindStop ? ExitStopped : ExitError;
}

} // namespace

int RunCommand(const std::vector<std::string>& args) {
    try {
        const RunOptions options = ParseRunOptions(args);
        if (options.help) {
            std::fputs(RunUsage(), stdout);
            return ExitStopped;
        }
        // The output file is checked before the run, so that a run is not
        // wasted on a path that cannot take its memory.
        if (!options.memoryOut.empty()) {
            const std::string reason = CheckOutputFile(options.memoryOut);
            if (!reason.empty())
                throw UsageError("--memory-out: cannot write '" + options.memoryOut +
                                 "': " + reason);
        }
        auto session = std::make_unique<RunSession>(options);
        if (options.kit) {
            try {
                session->profile = LoadKitProfile(*options.kit);
            } catch (const Diagnostic& e) {
                throw UsageError("--kit: " + e.GetMessage());
            }
        }
        Prepare(*session);
        ConfigureKit(*session);
        return Execute(*session);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "orvanta-cli: %s\n(see orvanta-cli run --help)\n",
                     DisplayText(e.what()).c_str());
        return ExitUsage;
    } catch (const AssemblyFailed& f) {
        bool json = false;
        for (const std::string& a : args) {
            if (a == "--") break;
            json = json || a == "--json";
        }
        ReportAssemblyError(f.path, f.error, json);
        return ExitAssemblyError;
    }
}

} // namespace cli
