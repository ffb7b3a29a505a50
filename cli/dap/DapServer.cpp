/*
 * Serves the Debug Adapter Protocol for one 8085 program at a time, reading requests from and
 * sending messages to the descriptors given to ServeDap. Serve polls the client input, a wake pipe
 * and, once launched, the COM1 pseudo-terminal, and Dispatch hands each request to a handler that
 * answers with a response and events. Launch assembles the source into a Session and wires the
 * kit's printer, keypad, serial lines and LED digits to output events, which are sent from the run
 * thread too, hence the atomic sequence counter. Run commands go to the RunController, whose
 * callbacks only write to the wake pipe; the main loop then joins the run in CommandEnded and
 * sends the stopped, exited or terminated event. Requests read the machine while it is idle, or a
 * copied snapshot while it runs, and requests that change memory or disassemble refuse to run
 * while the program does.
 */
#include "cli/dap/DapServer.h"

#include "asm/Assembler.h"
#include "cli/AssembleCommand.h"
#include "cli/KitCli.h"
#include "cli/MessageChannel.h"
#include "core/BreakpointList.h"
#include "core/DefaultKitHost.h"
#include "core/LedSegments.h"
#include "core/Machine.h"
#include "core/PseudoTerminal.h"
#include "core/RunController.h"
#include "debuginfo/DebugInfo.h"
#include "debuginfo/TemporaryFiles.h"
#include "isa/Ascii.h"
#include "isa/InstructionSet.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <poll.h>
#include <sstream>
#include <unistd.h>

using nlohmann::json;

namespace cli {

namespace {

// The machine is reported as a single thread with a single stack frame, so these ids never change.
constexpr int ThreadId = 1;
constexpr int FrameId = 1;
// The variablesReference values that the scopes response hands out and Variables switches on; a
// variable with reference 0 has no children.
enum ScopeRef { RegistersScope = 1, FlagsScope = 2, SymbolsScope = 3 };

// Thrown by the handlers; Dispatch turns it into a failed response carrying the message.
struct RequestFailed {
    std::string message;
};

// Uppercase hex, zero-padded to digits, with an H suffix and a leading 0 when it would start with
// a letter: 0xA5 with 2 digits gives "0A5H", 0x2000 with 4 gives "2000H".
std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*XH", digits, value);
    return std::string(ascii::IsLetter(text[0]) ? "0" : "") + text;
}

// For example, 42 with 2 digits gives "2AH (42)".
std::string ValueText(unsigned value, int digits) {
    return Hex(value, digits) + " (" + std::to_string(value) + ")";
}

// The form the memory and instruction references take, e.g. 8192 gives "0x2000"; ParseAddress
// reads it back.
std::string Reference(unsigned address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", address);
    return text;
}

// 0x2000, 2000H, 8192, 1010B: as the sources and the clients write numbers.
std::optional<long> ParseAddress(std::string text) {
    // Blanks are trimmed first; the radix comes from a 0x prefix, an H suffix or a B suffix,
    // otherwise decimal, e.g. "2000H" and "0x2000" both give 8192.
    while (!text.empty() && ascii::IsBlank(text.back()))
        text.pop_back();
    while (!text.empty() && ascii::IsBlank(text.front()))
        text.erase(text.begin());
    if (text.empty()) return std::nullopt;
    int radix = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        radix = 16;
        text = text.substr(2);
    } else if (text.back() == 'h' || text.back() == 'H') {
        radix = 16;
        text.pop_back();
    } else if ((text.back() == 'b' || text.back() == 'B') && text.size() > 1 &&
               text.find_first_not_of("01", 0) == text.size() - 1) {
        // Binary only when every character before the B is 0 or 1, so "1010B" gives 10 while "12B"
        // is not read as binary.
        radix = 2;
        text.pop_back();
    }
    // At most 12 digits, which bounds the accumulated value; callers still check the 0 to 0FFFFH
    // range.
    if (text.empty() || text.size() > 12) return std::nullopt;
    long value = 0;
    for (char c : text) {
        const int digit = ascii::DigitValue(c);
        // A digit outside the radix rejects the whole text, e.g. a 2 in a binary number.
        if (digit >= radix) return std::nullopt;
        value = value * radix + digit;
    }
    return value;
}

// Standard alphabet, four characters per three bytes, padded with '=': the single byte 4DH gives n
// = 4D0000H and so "TQ==".
std::string Base64(const std::uint8_t* data, std::size_t size) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < size; i += 3) {
        const unsigned n = data[i] << 16 | (i + 1 < size ? data[i + 1] << 8 : 0) |
                           (i + 2 < size ? data[i + 2] : 0);
        out += table[n >> 18 & 63];
        out += table[n >> 12 & 63];
        out += i + 1 < size ? table[n >> 6 & 63] : '=';
        out += i + 2 < size ? table[n & 63] : '=';
    }
    return out;
}

// Collects six bits per character and emits a byte whenever eight are held; '=' and line breaks
// are skipped and any other character rejects the text. For example "TQ==" gives T (19), then Q
// (16), so bits = 1232, count = 12, and 1232 >> 4 = 77, the byte 'M'; fewer than eight bits left
// over are dropped.
std::optional<std::string> FromBase64(const std::string& text) {
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=' || c == '\n' || c == '\r')
            continue;
        else
            return std::nullopt;
        // The mask keeps only the last 24 bits, enough for the at most 13 that are ever waiting.
        bits = (bits << 6 | static_cast<unsigned>(v)) & 0xFFFFFF;
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>(bits >> count & 0xFF);
        }
    }
    return out;
}

// A display digit as the character it shows: hex digits, blank, point,
// minus; '?' for a pattern of no character.
std::string LedText(const std::uint32_t (&digits)[8]) {
    // Indexed by display value: 0 to 15 the hex digits, 16 blank, 17 point, 18 minus.
    static const char shown[] = "0123456789AbCdEF .-";
    std::string out;
    for (int i = 0; i < 8; ++i) {
        // Spaces before digits 2 and 6 group the eight digits as 2, 4 and 2, e.g. "12 3456 78".
        if (i == 2 || i == 6) out += ' ';
        const std::uint8_t pattern = static_cast<std::uint8_t>(digits[i]);
        char c = '?';
        for (int v = 0; v <= 18; ++v)
            if (LedSegments(v) == (pattern & ~Segment::Dp) || (v == 17 && pattern == Segment::Dp)) {
                c = shown[v];
                break;
            }
        out += c;
        // A lit point on a digit other than the point itself is appended after that digit.
        if ((pattern & Segment::Dp) && c != '.') out += '.';
    }
    return out;
}

// Bytes sent on a serial line, printable as they are, the rest as \xNN.
std::string ByteText(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        // Printable ASCII, newline and tab pass through; any other byte, e.g. 07H, becomes "\x07".
        if ((c >= 0x20 && c < 0x7F) || c == '\n' || c == '\t') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// Everything one debug session works on.
struct Session {
    Machine machine;
    // These members take the machine when built, and members are built in declaration order, so
    // machine has to stay above them.
    BreakpointList breakpoints{machine};
    Assembler assembler{machine};
    DebugInfo debug;
    DefaultKitHost host;
    ScriptedKeys keys;
    PseudoTerminal com1;
    // Created in Launch once the kit host is wired.
    std::unique_ptr<RunController> controller;
    std::string program;
    // The number of source lines; SetBreakpoints searches no further than this.
    int lineCount = 0;
    // Run thread only: the LED digits last reported.
    std::array<std::uint32_t, 8> shownLed{};
    // The keypad has no answers until a launch configuration supplies keys.
    Session() : keys({}, stderr) {}
};

class DapServer {
public:
    DapServer(int in, int out) : channel_(in, out) {}
    // The session's run is stopped and joined before the wake pipe closes, since its callbacks
    // write to that pipe; the debug file and folder are then removed and their slots dropped from
    // TemporaryFiles.
    ~DapServer() {
        EndSession();
        if (wake_[0] >= 0) ::close(wake_[0]);
        if (wake_[1] >= 0) ::close(wake_[1]);
        if (!folder_.empty()) {
            ::unlink(debugPath_.c_str());
            ::rmdir(folder_.c_str());
            TemporaryFiles::Forget(debugSlot_);
            TemporaryFiles::Forget(folderSlot_);
        }
    }

    int Serve() {
        // Both ends are non-blocking: the drain below reads until the pipe is empty without
        // hanging, and Wake cannot block on a full pipe. The server exits with 5 if the pipe
        // cannot be made.
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
            std::fprintf(stderr, "orvanta-cli: dap: %s\n", std::strerror(errno));
            return 5;
        }
        while (!done_) {
            pollfd fds[3] = {
                {channel_.InputFd(), POLLIN, 0}, {wake_[0], POLLIN, 0}, {-1, POLLIN, 0}};
            if (session_ && session_->com1.IsOpen()) fds[2].fd = session_->com1.MasterFd();
            // poll sees only the descriptor, not bytes the channel already holds, so buffered
            // input is treated as ready without waiting; the other two slots then report nothing
            // in that round.
            if (!channel_.HasBuffered()) {
                const int n = ::poll(fds, 3, -1);
                // A signal only restarts the wait; any other poll error ends the loop.
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) break;
            } else {
                fds[0].revents = POLLIN;
            }
            // In one round COM1 output goes out first, then the end of a run, then the next
            // request.
            if (fds[2].revents) ForwardCom1();
            if (fds[1].revents) {
                char drain[64];
                while (::read(wake_[0], drain, sizeof drain) > 0) {
                }
                CommandEnded();
            }
            if (fds[0].revents) {
                std::string body, error;
                const MessageChannel::Read read = channel_.Next(body, error);
                // The client is gone: the run stops and the server ends.
                if (read == MessageChannel::Read::End) break;
                if (read == MessageChannel::Read::Malformed)
                    Malformed("malformed message: " + error);
                else
                    Dispatch(body);
            }
            // A channel that can no longer send ends the server.
            if (channel_.Broken()) break;
        }
        // Every way out of the loop, including the client going away, stops and drops the session.
        EndSession();
        return 0;
    }

private:
    // ---- sending --------------------------------------------------------------

    void Event(const std::string& name, json body = json::object()) {
        // Each message takes the next sequence number; seq_ is atomic because the run thread's
        // callbacks send output events too.
        channel_.Send(
            {{"seq", seq_++}, {"type", "event"}, {"event", name}, {"body", std::move(body)}});
    }
    // Echoes the request's seq and command so the client can match the answer.
    void Respond(const json& request, json body = json::object()) {
        channel_.Send({{"seq", seq_++},
                       {"type", "response"},
                       {"request_seq", request.value("seq", 0)},
                       {"success", true},
                       {"command", request.value("command", "")},
                       {"body", std::move(body)}});
    }
    // Also answers a message that is no object, with request_seq 0 and an empty command.
    void Fail(const json& request, const std::string& message) {
        channel_.Send({{"seq", seq_++},
                       {"type", "response"},
                       {"request_seq", request.is_object() ? request.value("seq", 0) : 0},
                       {"success", false},
                       {"command", request.is_object() ? request.value("command", "") : ""},
                       {"message", message},
                       {"body", {{"error", {{"id", 1}, {"format", message}}}}}});
    }
    // The reason is shown on the console as well as in the failed response.
    void Malformed(const std::string& why) {
        Fail(json::object(), why);
        Output("console", "orvanta-cli dap: " + why + "\n");
    }
    void Output(const std::string& category, const std::string& text, json data = nullptr) {
        json body = {{"category", category}, {"output", text}};
        // The data member is added only when some is given.
        if (!data.is_null()) body["data"] = std::move(data);
        Event("output", std::move(body));
    }

    // ---- requests ---------------------------------------------------------------

    void Dispatch(const std::string& body) {
        // Parsing without exceptions gives a discarded value for text that is no JSON.
        const json request = json::parse(body, nullptr, false);
        if (request.is_discarded()) return Malformed("the message is no JSON text");
        if (!request.is_object() || request.value("type", "") != "request" ||
            !request.contains("command") || !request["command"].is_string())
            return Malformed("a message must be a request object with a command");
        const std::string command = request["command"];
        // A request without arguments is handled as one with an empty object.
        const json args = request.value("arguments", json::object());
        // A RequestFailed, or a json exception from a missing or wrongly typed field read with at
        // or get, becomes a failed response for this request, and the server keeps serving.
        try {
            // The capabilities announced match the requests handled below; setVariable is declared
            // unsupported.
            if (command == "initialize")
                Respond(request, {{"supportsConfigurationDoneRequest", true},
                                  {"supportsEvaluateForHovers", true},
                                  {"supportsReadMemoryRequest", true},
                                  {"supportsWriteMemoryRequest", true},
                                  {"supportsDisassembleRequest", true},
                                  {"supportsTerminateRequest", true},
                                  {"supportsSetVariable", false},
                                  {"supportsSteppingGranularity", false}});
            else if (command == "launch")
                Launch(request, args);
            else if (command == "setBreakpoints")
                SetBreakpoints(request, args);
            else if (command == "setExceptionBreakpoints")
                Respond(request, {{"breakpoints", json::array()}});
            else if (command == "configurationDone")
                ConfigurationDone(request);
            else if (command == "threads")
                Respond(request, {{"threads", {{{"id", ThreadId}, {"name", "8085"}}}}});
            else if (command == "continue")
                Start(request, &RunController::Run, Pending::Continue);
            else if (command == "next")
                Start(request, &RunController::StepOver, Pending::Step);
            else if (command == "stepIn")
                Start(request, &RunController::StepInto, Pending::Step);
            else if (command == "stepOut")
                Start(request, &RunController::StepOut, Pending::Step);
            else if (command == "pause")
                Pause(request);
            else if (command == "stackTrace")
                StackTrace(request);
            else if (command == "scopes")
                Respond(request, {{"scopes",
                                   {{{"name", "Registers"},
                                     {"variablesReference", RegistersScope},
                                     {"expensive", false},
                                     {"presentationHint", "registers"}},
                                    {{"name", "Flags"},
                                     {"variablesReference", FlagsScope},
                                     {"expensive", false}},
                                    {{"name", "Symbols"},
                                     {"variablesReference", SymbolsScope},
                                     {"expensive", false}}}}});
            else if (command == "variables")
                Variables(request, args);
            else if (command == "evaluate")
                Evaluate(request, args);
            else if (command == "readMemory")
                ReadMemory(request, args);
            else if (command == "writeMemory")
                WriteMemory(request, args);
            else if (command == "disassemble")
                Disassemble(request, args);
            else if (command == "terminate") {
                // Terminate ends the program only, and the server keeps taking requests, so
                // another launch may follow.
                EndSession();
                Respond(request);
                Event("terminated");
            } else if (command == "disconnect") {
                // Disconnect also ends the server: done_ stops the Serve loop after this message.
                EndSession();
                Respond(request);
                done_ = true;
            } else
                Fail(request, "unsupported request '" + command + "'");
        } catch (const RequestFailed& e) {
            Fail(request, e.message);
        } catch (const json::exception& e) {
            Fail(request, std::string("invalid arguments: ") + e.what());
        }
    }

    // Every request that needs a program goes through here and fails while none is launched.
    Session& Need() {
        if (!session_) throw RequestFailed{"no program is launched"};
        return *session_;
    }
    // Also refuses while the controller is busy, for requests that read or write the machine
    // directly.
    Session& NeedIdle() {
        Session& s = Need();
        if (s.controller->IsBusy()) throw RequestFailed{"the program is running"};
        return s;
    }

    bool PrepareFolder() {
        // The folder is made once per server and reused by later launches.
        if (!folder_.empty()) return true;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvanta-dap-XXXXXX";
        TemporaryFiles::SignalsHeld held;
        // The folder is created and registered with TemporaryFiles inside one SignalsHeld scope;
        // the debug file path inside it is fixed.
        if (!::mkdtemp(pattern.data())) return false;
        folder_ = pattern;
        debugPath_ = folder_ + "/program.85.debug";
        folderSlot_ = TemporaryFiles::Remember(folder_, true);
        debugSlot_ = TemporaryFiles::Remember(debugPath_);
        return true;
    }

    // A text is taken as it is; a list is joined with commas, non-strings in their JSON form, e.g.
    // [5, "0x1234"] gives "5,0x1234".
    static std::string KeysText(const json& keys) {
        if (keys.is_string()) return keys.get<std::string>();
        std::string text;
        if (!keys.is_array()) throw RequestFailed{"keys: a list of answers or a text"};
        for (const json& k : keys) {
            if (!text.empty()) text += ',';
            text += k.is_string() ? k.get<std::string>() : k.dump();
        }
        return text;
    }

    void Launch(const json& request, const json& args) {
        // Only one session at a time: a second launch fails until terminate or disconnect.
        if (session_) throw RequestFailed{"a program is launched already"};
        if (!args.contains("program") || !args["program"].is_string())
            throw RequestFailed{"launch: 'program' names the source to debug"};
        if (!PrepareFolder())
            throw RequestFailed{std::string("no temporary folder: ") + std::strerror(errno)};
        auto s = std::make_unique<Session>();
        s->program = args["program"];
        // Kept on the server for ConfigurationDone, which decides whether to run.
        stopOnEntry_ = args.value("stopOnEntry", false);
        if (args.contains("keys")) s->keys = ScriptedKeys(KeysText(args["keys"]), stderr);
        s->machine.SetKitHost(&s->host);
        s->host.SetNoDelay(args.value("noDelay", false));
        try {
            // An assembly error is shown on stderr and fails the launch as "path:line:column:
            // message" when its line is known, or "path: message" otherwise.
            s->machine.Reset();
            AssembleSource(s->machine, s->assembler, s->debug, s->program, debugPath_);
        } catch (const Diagnostic& e) {
            std::string where = s->program;
            if (e.GetLine() >= 0)
                where += ":" + std::to_string(e.GetLine()) + ":" + std::to_string(e.GetColumn());
            Output("stderr", where + ": error: " + e.GetMessage() + "\n");
            throw RequestFailed{where + ": " + e.GetMessage()};
        }
        {
            // The source is read again only to count its lines; a file that cannot be read gives
            // 0, and then no breakpoint can be verified.
            std::ifstream in(s->program, std::ios::binary);
            std::string line;
            while (std::getline(in, line))
                ++s->lineCount;
        }
        // The callbacks capture this pointer because s is moved into session_; the Session itself
        // stays where it is, so the pointer holds until EndSession resets it.
        Session* raw = s.get();
        // Kit output as output events, from the run thread.
        s->host.SetPrinter(LptPrinter::ToSink(
            [this](std::string_view text) {
                Output("stdout", std::string(text), {{"device", "LPT1"}});
            },
            "the debug console"));
        // Answers come from the scripted keys; when none are left the console says so and false
        // cancels the prompt.
        s->host.SetKeypad([this, raw](const std::string& prompt, const std::string&, int minimum,
                                      int maximum, int& value) {
            const bool answered = raw->keys.Ask(minimum, maximum, value);
            Output("console",
                   answered ? "Keypad: " + prompt + " " + std::to_string(value) + "\n"
                            : "Keypad: " + prompt +
                                  " (no answer left in the launch configuration's "
                                  "keys: cancelled)\n",
                   {{"device", "keypad"}});
            return answered;
        });
        // An explicit com1 path is handed to the kit; otherwise a pseudo-terminal's slave path is
        // used, its master is polled by Serve and com1Input is written to it first. If the
        // terminal cannot be opened, COM1 gets no path.
        if (args.contains("com1")) {
            s->host.SetSerialPath("COM1", args["com1"].get<std::string>());
        } else if (s->com1.Open()) {
            s->host.SetSerialPath("COM1", s->com1.SlavePath());
            const std::string input = args.value("com1Input", "");
            if (!input.empty()) s->com1.WriteSome(input);
        }
        if (args.contains("com2")) s->host.SetSerialPath("COM2", args["com2"].get<std::string>());
        s->controller = std::make_unique<RunController>(s->machine, s->breakpoints);
        RunController* controller = s->controller.get();
        // Lets the kit host check whether a stop was asked of the controller.
        s->host.SetStopPredicate([controller] { return controller->StopRequested(); });
        // Seeded with the digits at launch, so afterChunk reports only later changes.
        for (int i = 0; i < 8; ++i)
            s->shownLed[static_cast<std::size_t>(i)] = s->machine.ledDigits[i];
        RunController::Callbacks cb;
        // Runs on the run thread and sends an LED line only when some digit changed since the last
        // one sent.
        cb.afterChunk = [this, raw](Machine& m) {
            bool changed = false;
            for (int i = 0; i < 8; ++i)
                if (raw->shownLed[static_cast<std::size_t>(i)] != m.ledDigits[i]) {
                    raw->shownLed[static_cast<std::size_t>(i)] = m.ledDigits[i];
                    changed = true;
                }
            if (changed)
                Output("console", "LED: " + LedText(m.ledDigits) + "\n",
                       {{"device", "LED"},
                        {"digits", std::vector<std::uint32_t>(m.ledDigits, m.ledDigits + 8)}});
        };
        // Both only wake the main loop; the stop is reported from CommandEnded on the main thread.
        cb.onStepped = [this](const std::optional<Diagnostic>&) { Wake(); };
        cb.onFinished = [this] { Wake(); };
        s->controller->SetCallbacks(std::move(cb));
        // The session is published and answered before the initialized event, so requests that
        // follow it find a program.
        session_ = std::move(s);
        Respond(request);
        Event("initialized");
    }

    // The response always goes first; with stopOnEntry the program waits in a stopped state,
    // otherwise it runs, and pending_ is set only if Run reports that it started.
    void ConfigurationDone(const json& request) {
        Respond(request);
        if (!session_) return;
        if (stopOnEntry_) {
            Event("stopped",
                  {{"reason", "entry"}, {"threadId", ThreadId}, {"allThreadsStopped", true}});
            return;
        }
        if (session_->controller->Run()) pending_ = Pending::Continue;
    }

    // A line without code moves to the next line that has some.
    void SetBreakpoints(const json& request, const json& args) {
        const json& wanted = args.value("breakpoints", json::array());
        json out = json::array();
        std::vector<std::pair<std::uint16_t, int>> places;
        // source.path is required; a request without source fails through the json exception
        // handler.
        const std::string path = args.at("source").value("path", "");
        bool same = false;
        if (session_) {
            std::error_code ec;
            // The same source either by equal text or by the filesystem; ec takes errors such as a
            // missing file, which leave the two unequal.
            same = path == session_->program ||
                   std::filesystem::equivalent(path, session_->program, ec);
        }
        // Ids are numbered from 1 afresh in every request.
        int id = 0;
        for (const json& b : wanted) {
            const int line = b.at("line").get<int>();
            json result = {{"id", ++id}, {"verified", false}, {"line", line}};
            if (!session_) {
                result["message"] = "the program is not built yet";
            } else if (!same) {
                result["message"] = "not in the program being debugged";
            } else {
                for (int l = std::max(line, 1); l <= session_->lineCount; ++l) {
                    try {
                        const std::uint16_t address = session_->debug.LineToAddress(l);
                        places.emplace_back(address, l);
                        result["verified"] = true;
                        result["line"] = l;
                        result["instructionReference"] = Reference(address);
                        break;
                    } catch (const Diagnostic&) {
                    }
                }
                if (!result["verified"]) result["message"] = "no code at or after this line";
            }
            out.push_back(std::move(result));
        }
        // The request carries every breakpoint of the file, so the list is replaced as a whole;
        // two lines that reach the same address add one breakpoint. For another file the list is
        // left as it is.
        if (same) {
            session_->controller->EditBreakpoints([&places](BreakpointList& list) {
                list.ClearBreakpoints();
                for (const auto& [address, line] : places)
                    if (!list.BreakpointExists(address)) list.AddBreakpoint(address, line, true);
            });
        }
        Respond(request, {{"breakpoints", out}});
    }

    // What run is outstanding; it decides the reason of the stopped event once the run ends.
    enum class Pending { None, Continue, Step };

    // The controller must be idle; a command that does not start is reported at once as stopped
    // with reason pause.
    void Start(const json& request, bool (RunController::*command)(), Pending kind) {
        Session& s = NeedIdle();
        // The response goes before the run can report anything.
        Respond(request, {{"allThreadsContinued", true}});
        if (((*s.controller).*command)())
            pending_ = kind;
        else
            Event("stopped",
                  {{"reason", "pause"}, {"threadId", ThreadId}, {"allThreadsStopped", true}});
    }

    void Pause(const json& request) {
        Session& s = Need();
        Respond(request);
        // While running, Stop only asks the run to end; its stopped event comes from CommandEnded.
        // An idle program is reported stopped at once.
        if (s.controller->IsBusy())
            s.controller->Stop();
        else
            Event("stopped",
                  {{"reason", "pause"}, {"threadId", ThreadId}, {"allThreadsStopped", true}});
    }

    // Called by the run thread's callbacks: the main loop reports the end.
    void Wake() {
        // One byte is enough to wake the poll; an interrupted write is retried and any other
        // failure, such as a full pipe that already wakes it, is ignored.
        const char byte = 1;
        while (::write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
        }
    }

    // The command's run thread has ended (or is about to): how it ended
    // becomes a stopped event, or the end of the program.
    void CommandEnded() {
        // Does nothing without an outstanding command, e.g. for a wake that arrives after
        // EndSession cleared pending_.
        if (!session_ || pending_ == Pending::None) return;
        Session& s = *session_;
        // The run thread is joined before its end is read, so LastEnd is settled.
        s.controller->Join();
        const Pending kind = pending_;
        pending_ = Pending::None;
        const RunEnd end = s.controller->LastEnd();
        // The reason is "step" for step commands and "pause" for continue unless the stop says
        // more.
        std::string reason = kind == Pending::Step ? "step" : "pause";
        json body = {{"threadId", ThreadId}, {"allThreadsStopped", true}};
        if (end.stop) {
            const Diagnostic& stop = *end.stop;
            // A halt ends the program: its message goes to the console, then exited with code 0
            // and terminated; the session stays until terminate or disconnect.
            if (stop.GetCode() == ErrCode::Halt) {
                Output("console", stop.GetMessage() + "\n");
                Event("exited", {{"exitCode", 0}});
                Event("terminated");
                return;
            }
            // A breakpoint stop is reported as "breakpoint" during continue, or when a user
            // breakpoint sits at PC; otherwise a step keeps reason "step", and StepOutDone keeps
            // the default too.
            if (stop.GetCode() == ErrCode::Breakpoint) {
                const bool user = s.breakpoints.BreakpointExists(s.machine.PC);
                if (kind == Pending::Continue || user) reason = "breakpoint";
            } else if (stop.GetCode() != ErrCode::StepOutDone) {
                // Any other stop code is an exception, with its message shown on stderr.
                reason = "exception";
                body["description"] = stop.GetMessage();
                body["text"] = stop.GetMessage();
                Output("stderr", stop.GetMessage() + "\n");
            }
        }
        body["reason"] = reason;
        Event("stopped", std::move(body));
    }

    void ForwardCom1() {
        std::string bytes;
        // A read error is reported and the line closed, and Serve polls only an open line, so it
        // is not watched again.
        const long n = session_->com1.ReadAvailable(bytes);
        if (n < 0) {
            Output("stderr", "COM1: " + session_->com1.LastError() + "\n");
            session_->com1.Close(); // no more polling of a broken line
            return;
        }
        // A newline is added unless the bytes end with one; the raw bytes travel in the event's
        // data as well.
        if (n > 0)
            Output("stdout", "COM1: " + ByteText(bytes) + (bytes.back() == '\n' ? "" : "\n"),
                   {{"device", "COM1"},
                    {"bytes", std::vector<unsigned char>(bytes.begin(), bytes.end())}});
    }

    // The run is stopped and joined before the Session goes, because the callbacks use it;
    // pending_ is cleared so a late wake is ignored.
    void EndSession() {
        if (!session_) return;
        session_->controller->Stop();
        session_->controller->Join();
        pending_ = Pending::None;
        session_.reset();
    }

    // ---- state --------------------------------------------------------------------

    // What the requests read: the machine while idle, else the published state.
    struct State {
        Registers regs;
        std::uint64_t tstates = 0;
        const std::uint8_t* memory = nullptr;
    };
    // While idle the machine is read directly; while running, the controller's snapshot is copied
    // into the reused snapshot_, so memory points into that buffer and holds only until the next
    // Read of a running program.
    State Read() {
        Session& s = Need();
        State state;
        if (!s.controller->IsBusy()) {
            state.regs = s.machine.Regs();
            state.tstates = s.machine.tstates;
            state.memory = s.machine.memory;
        } else {
            if (!snapshot_) snapshot_ = std::make_unique<MachineSnapshot>();
            s.controller->CopySnapshot(*snapshot_);
            state.regs = *snapshot_;
            state.tstates = snapshot_->tstates;
            state.memory = snapshot_->memory.data();
        }
        return state;
    }

    // The label at or before address, as "label" or "label+n".
    std::string Where(std::uint16_t address) {
        const SymbolTable& symbols = session_->assembler.Symbols();
        int best = -1;
        for (int i = 0; i < symbols.Count(); ++i)
            if (symbols.KindOf(i) == SymbolTable::Kind::Label && symbols.Value(i) <= address &&
                (best < 0 || symbols.Value(i) > symbols.Value(best)))
                best = i;
        if (best < 0) return Hex(address, 4);
        const unsigned offset = address - symbols.Value(best);
        return symbols.Name(best) + (offset ? "+" + std::to_string(offset) : "");
    }

    json Source() const {
        const std::string& path = session_->program;
        // The name is the part after the last '/'.
        const auto slash = path.rfind('/');
        return {{"name", slash == std::string::npos ? path : path.substr(slash + 1)},
                {"path", path}};
    }

    void StackTrace(const json& request) {
        const State state = Read();
        json frame = {{"id", FrameId},
                      {"name", Where(state.regs.PC)},
                      {"line", 0},
                      {"column", 0},
                      {"instructionPointerReference", Reference(state.regs.PC)}};
        int line = 0;
        if (session_->debug.FindLine(state.regs.PC, line)) {
            frame["source"] = Source();
            frame["line"] = line;
            frame["column"] = 1;
        }
        Respond(request, {{"stackFrames", {frame}}, {"totalFrames", 1}});
    }

    static json Variable(const std::string& name, const std::string& value,
                         std::optional<unsigned> memoryReference = std::nullopt) {
        // Reference 0 means the variable has no children; evaluateName lets the client evaluate it
        // by its name.
        json v = {
            {"name", name}, {"value", value}, {"variablesReference", 0}, {"evaluateName", name}};
        if (memoryReference) v["memoryReference"] = Reference(*memoryReference);
        return v;
    }

    void Variables(const json& request, const json& args) {
        const State state = Read();
        const Registers& r = state.regs;
        json out = json::array();
        switch (args.at("variablesReference").get<int>()) {
        case RegistersScope:
            for (const RegisterField& field : RegisterFields) {
                // F is skipped here because the Flags scope shows it; 16-bit registers get four
                // digits and a memory reference.
                if (field.byte == &Registers::F) continue; // the Flags scope
                const bool word = field.Bits() == 16;
                out.push_back(
                    Variable(field.name, ValueText(field.Get(r), word ? 4 : 2),
                             word ? std::optional<unsigned>(field.Get(r)) : std::nullopt));
            }
            // The register pairs follow, each with a reference to the memory it addresses;
            // T-states is shown in decimal.
            out.push_back(Variable("BC", ValueText(r.BC(), 4), r.BC()));
            out.push_back(Variable("DE", ValueText(r.DE(), 4), r.DE()));
            out.push_back(Variable("HL", ValueText(r.HL(), 4), r.HL()));
            out.push_back(Variable("T-states", std::to_string(state.tstates)));
            break;
        case FlagsScope: {
            const struct {
                const char* name;
                std::uint8_t bit;
            } flags[] = {{"S", Machine::FlagS},
                         {"Z", Machine::FlagZ},
                         {"AC", Machine::FlagAC},
                         {"P", Machine::FlagP},
                         {"CY", Machine::FlagCY}};
            // Each flag reads 1 or 0 from its bit of F, followed by F itself.
            for (const auto& f : flags)
                out.push_back(Variable(f.name, (r.F & f.bit) ? "1" : "0"));
            out.push_back(Variable("F", ValueText(r.F, 2)));
            break;
        }
        case SymbolsScope: {
            // A symbol's value names the memory it shows.
            const SymbolTable& symbols = session_->assembler.Symbols();
            // Every symbol, not only labels, is read as an address and shown with the memory byte
            // there.
            for (int i = 0; i < symbols.Count(); ++i) {
                const std::uint16_t at = symbols.Value(i);
                out.push_back(Variable(symbols.Name(i),
                                       ValueText(state.memory[at], 2) + " at " + Hex(at, 4), at));
            }
            break;
        }
        default:
            // Any other reference fails the request.
            throw RequestFailed{"unknown variablesReference"};
        }
        Respond(request, {{"variables", out}});
    }

    // Registers, flags, symbols (the memory at them) and addresses.
    void Evaluate(const json& request, const json& args) {
        // The checks run in order: registers, register pairs, flags and M, all matched
        // case-insensitively, then symbols matched exactly, then a number.
        std::string expression = args.at("expression").get<std::string>();
        while (!expression.empty() && ascii::IsBlank(expression.back()))
            expression.pop_back();
        while (!expression.empty() && ascii::IsBlank(expression.front()))
            expression.erase(expression.begin());
        const State state = Read();
        const Registers& r = state.regs;
        std::string upper = expression;
        for (char& c : upper)
            c = ascii::ToUpper(c);
        if (const RegisterField* field = FindRegister(upper)) {
            const bool word = field->Bits() == 16;
            Respond(request, {{"result", ValueText(field->Get(r), word ? 4 : 2)},
                              {"variablesReference", 0}});
            return;
        }
        const std::pair<const char*, unsigned> pairs[] = {
            {"BC", r.BC()}, {"DE", r.DE()}, {"HL", r.HL()}};
        for (const auto& [name, value] : pairs)
            if (upper == name) {
                Respond(request, {{"result", ValueText(value, 4)},
                                  {"variablesReference", 0},
                                  {"memoryReference", Reference(value)}});
                return;
            }
        const std::pair<const char*, std::uint8_t> flags[] = {{"S", Machine::FlagS},
                                                              {"Z", Machine::FlagZ},
                                                              {"AC", Machine::FlagAC},
                                                              {"P", Machine::FlagP},
                                                              {"CY", Machine::FlagCY}};
        for (const auto& [name, bit] : flags)
            if (upper == name) {
                Respond(request, {{"result", (r.F & bit) ? "1" : "0"}, {"variablesReference", 0}});
                return;
            }
        if (upper == "M") {
            Respond(request,
                    {{"result", ValueText(state.memory[r.HL()], 2) + " at " + Hex(r.HL(), 4)},
                     {"variablesReference", 0},
                     {"memoryReference", Reference(r.HL())}});
            return;
        }
        // Brackets around a name or address are dropped when something stands between them, e.g.
        // with BUF at 2100H, "[BUF]" gives "BUF = 2100H (8448); memory at 2100H: " and the byte
        // there.
        std::string inner = expression;
        if (inner.size() > 2 && inner.front() == '[' && inner.back() == ']')
            inner = inner.substr(1, inner.size() - 2);
        std::optional<long> address;
        std::string prefix;
        const SymbolTable& symbols = session_->assembler.Symbols();
        for (int i = 0; i < symbols.Count() && !address; ++i)
            if (symbols.Name(i) == inner) {
                address = symbols.Value(i);
                prefix = inner + " = " + ValueText(static_cast<unsigned>(*address), 4) + "; ";
            }
        if (!address) address = ParseAddress(inner);
        // Anything that is not a symbol or a number from 0 to 0FFFFH fails the request.
        if (!address || *address < 0 || *address > 0xFFFF)
            throw RequestFailed{"'" + expression +
                                "' is no register, flag, symbol or address (0 to 0FFFFH)"};
        const auto at = static_cast<std::uint16_t>(*address);
        Respond(request, {{"result", prefix + "memory at " + Hex(at, 4) + ": " +
                                         ValueText(state.memory[at], 2)},
                          {"variablesReference", 0},
                          {"memoryReference", Reference(at)}});
    }

    // memoryReference is parsed like any address, e.g. "0x2000", plus the optional offset; the
    // result may lie outside memory, which callers clip or reject.
    static long Address(const json& args) {
        const auto base = ParseAddress(args.at("memoryReference").get<std::string>());
        if (!base) throw RequestFailed{"memoryReference is no address"};
        return *base + args.value("offset", 0L);
    }

    // The range is clipped to memory and the rest counted as unreadable: start 0FFF0H with count
    // 32 sends 16 bytes and unreadableBytes 16; a range wholly outside sends no data at all.
    void ReadMemory(const json& request, const json& args) {
        const State state = Read();
        const long start = Address(args);
        const long count = args.at("count").get<long>();
        if (count < 0) throw RequestFailed{"count below 0"};
        const long first = std::max(start, 0L);
        const long last = std::min(start + count, 0x10000L);
        if (first >= last) {
            Respond(request, {{"address", Reference(static_cast<unsigned>(std::max(start, 0L)))},
                              {"unreadableBytes", count}});
            return;
        }
        Respond(request,
                {{"address", Reference(static_cast<unsigned>(first))},
                 {"data", Base64(state.memory + first, static_cast<std::size_t>(last - first))},
                 {"unreadableBytes", count - (last - first)}});
    }

    // Needs an idle program, good base64 and a start in memory; data running past 0FFFFH fails
    // unless allowPartial, which writes only up to the end. The memory event tells the client to
    // read the range again.
    void WriteMemory(const json& request, const json& args) {
        Session& s = NeedIdle();
        const long start = Address(args);
        const auto data = FromBase64(args.at("data").get<std::string>());
        if (!data) throw RequestFailed{"data is no base64 text"};
        if (start < 0 || start > 0xFFFF) throw RequestFailed{"the address is outside memory"};
        const long room = 0x10000 - start;
        const long size = static_cast<long>(data->size());
        if (size > room && !args.value("allowPartial", false))
            throw RequestFailed{"the data runs past the end of memory"};
        const long written = std::min(size, room);
        for (long i = 0; i < written; ++i)
            s.machine.memory[start + i] =
                static_cast<std::uint8_t>((*data)[static_cast<std::size_t>(i)]);
        Respond(request, {{"bytesWritten", written}});
        Event("memory", {{"memoryReference", Reference(static_cast<unsigned>(start))},
                         {"offset", 0},
                         {"count", written}});
    }

    // Returns count instructions starting instructionOffset instructions from base; entries
    // outside memory become empty ones marked invalid.
    void Disassemble(const json& request, const json& args) {
        Session& s = NeedIdle();
        const long base = Address(args);
        const long offset = args.value("instructionOffset", 0L);
        const long count = args.at("instructionCount").get<long>();
        if (count < 0 || count > 65536) throw RequestFailed{"instructionCount out of range"};
        // Instructions before base: walk from far enough back that the
        // lengths settle on base, as a listing would.
        std::vector<long> starts;
        long at = base;
        if (offset < 0) {
            // 8085 instructions are at most three bytes, so the walk starts three bytes per wanted
            // instruction plus 16 more back, clamped to 0: base 2000H with offset -2 starts at
            // 1FEAH and keeps the last two starts found before base.
            long from = std::max(0L, base + 3 * offset - 16);
            std::vector<long> before;
            while (from < base) {
                before.push_back(from);
                from += InstructionSet::Length(s.machine.memory[from & 0xFFFF]);
            }
            const long wanted = -offset;
            const long have = static_cast<long>(before.size());
            for (long i = have - std::min(have, wanted); i < have; ++i)
                starts.push_back(before[static_cast<std::size_t>(i)]);
            // When fewer starts exist before base, -1 entries stand for places before address 0 at
            // the front.
            for (long i = have; i < wanted; ++i)
                starts.insert(starts.begin(), -1); // before address 0
        }
        // A positive offset skips that many instructions forward from base by their lengths.
        for (long i = 0; i < offset; ++i)
            at += InstructionSet::Length(s.machine.memory[at & 0xFFFF]);
        // Collects count starts from the point reached, after the ones already held from before
        // base; past 0FFFFH each step is one byte.
        while (static_cast<long>(starts.size()) < count + std::max(0L, -offset)) {
            starts.push_back(at);
            at += at <= 0xFFFF ? InstructionSet::Length(s.machine.memory[at]) : 1;
        }
        json out = json::array();
        for (std::size_t i = 0; i < starts.size() && static_cast<long>(out.size()) < count; ++i) {
            const long a = starts[i];
            if (a < 0 || a > 0xFFFF) {
                out.push_back({{"address", Reference(a < 0 ? 0 : 0xFFFF)},
                               {"instruction", ""},
                               {"presentationHint", "invalid"}});
                continue;
            }
            const auto address = static_cast<std::uint16_t>(a);
            const unsigned length = InstructionSet::Length(s.machine.memory[address]);
            std::string bytes;
            for (unsigned k = 0; k < length; ++k) {
                char hex[4];
                // An instruction's bytes wrap around past 0FFFFH.
                std::snprintf(hex, sizeof hex, "%02X", s.machine.memory[(address + k) & 0xFFFF]);
                bytes += (k ? " " : "") + std::string(hex);
            }
            json instruction = {{"address", Reference(address)},
                                {"instructionBytes", bytes},
                                {"instruction", s.machine.Disassemble(address, "")},
                                {"symbol", Where(address)}};
            int line = 0;
            if (s.debug.FindLine(address, line)) {
                instruction["location"] = Source();
                instruction["line"] = line;
            }
            out.push_back(std::move(instruction));
        }
        Respond(request, {{"instructions", out}});
    }

    MessageChannel channel_;
    // Atomic because output events are sent from the run thread as well as the main one.
    std::atomic<long> seq_{1};
    // The read end is polled by Serve and the write end written by Wake; -1 until Serve makes the
    // pipe.
    int wake_[2] = {-1, -1};
    bool done_ = false;
    bool stopOnEntry_ = false;
    Pending pending_ = Pending::None;
    std::unique_ptr<Session> session_;
    // Reused by every Read of a running program.
    std::unique_ptr<MachineSnapshot> snapshot_;
    std::string folder_, debugPath_;
    int folderSlot_ = -1, debugSlot_ = -1;
};

} // namespace

int ServeDap(int in, int out) {
    // With SIGPIPE ignored, writing to a client that has gone makes the write fail instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    DapServer server(in, out);
    return server.Serve();
}

int DapCommand(const std::vector<std::string>& args) {
    // Arguments are checked in order: help prints the usage and exits 0, and any other argument is
    // an error with exit status 2.
    for (const std::string& a : args) {
        if (a == "-h" || a == "--help") {
            std::fputs("usage: orvanta-cli dap\n\n"
                       "Serves the Debug Adapter Protocol on standard input and output. The\n"
                       "launch request takes: program (the .85 source), stopOnEntry,\n"
                       "keys (the keypad's answers, a list or \"5,0x1234\"), noDelay,\n"
                       "com1, com2 (device paths; without com1 a pseudo-terminal whose\n"
                       "bytes appear as output, fed from com1Input).\n",
                       stdout);
            return 0;
        }
        std::fprintf(stderr,
                     "orvanta-cli: dap: unknown option '%s'\n(see orvanta-cli dap --help)\n",
                     a.c_str());
        return 2;
    }
    // Without arguments the server speaks on standard input (0) and output (1).
    return ServeDap(0, 1);
}

} // namespace cli
