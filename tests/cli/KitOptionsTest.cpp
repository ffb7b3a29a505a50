// orvanta-cli run with the kit devices: --keys, --com1/--com2, --lpt1,
// --no-delay and the LED digits shown at the end.

#include "CliTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = clitest::fs;
using clitest::Result;

// A pseudo-terminal whose slave end the CLI opens as a serial port.
class Pty {
public:
    Pty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(master_, 0);
        grantpt(master_);
        unlockpt(master_);
        path_ = ptsname(master_);
        keeper_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio{};
        tcgetattr(keeper_, &tio);
        cfmakeraw(&tio);
        tcsetattr(keeper_, TCSANOW, &tio);
    }
    ~Pty() {
        ::close(keeper_);
        ::close(master_);
    }
    const std::string& Path() const { return path_; }
    void Send(const std::string& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    std::string Drain() {
        std::string got;
        pollfd p{master_, POLLIN, 0};
        while (poll(&p, 1, got.empty() ? 200 : 20) > 0) {
            char buf[64];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, std::size_t(n));
        }
        return got;
    }

private:
    int master_ = -1, keeper_ = -1;
    std::string path_;
};

class KitOptions : public clitest::CliTest {
protected:
    // Loads the program (raw bytes) at 0 and runs it.
    Result Run(const std::vector<int>& program, std::vector<std::string> args,
               const std::function<void(pid_t)>& whileRunning = {}) {
        args.insert(args.begin(), {"run", "--load", Binary("p.bin", program) + "@0"});
        return Cli(std::move(args), whileRunning);
    }
};

// Polls until ready() holds (at most a few seconds: the machine may be busy).
void WaitUntil(const std::function<bool()>& ready) {
    for (int i = 0; i < 1000 && !ready(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The run thread exists: Ctrl+C is handled from then on.
bool RunThreadStarted(pid_t pid) {
    std::error_code ec;
    const auto tasks = fs::path("/proc") / std::to_string(pid) / "task";
    return std::distance(fs::directory_iterator(tasks, ec), fs::directory_iterator()) >= 2;
}

// The process holds path open.
bool HoldsOpen(pid_t pid, const std::string& path) {
    std::error_code ec;
    for (const auto& fd :
         fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "fd", ec))
        if (fs::read_symlink(fd.path(), ec) == path) return true;
    return false;
}

void Interrupt(pid_t pid, const std::function<bool()>& ready) {
    WaitUntil(ready);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(pid, SIGINT);
}

constexpr int Sys[] = {0xCD, 0x05, 0x00}; // CALL 0005h

// MVI A,a; MVI C,c; CALL 0005h
std::vector<int> Service(int a, int c = 0) {
    return {0x3E, a, 0x0E, c, Sys[0], Sys[1], Sys[2]};
}
std::vector<int> Program(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    all.push_back(0x76); // HLT
    return all;
}
std::vector<int> MviB(int b) {
    return {0x06, b};
}
// The stop message of the HLT that ends a program of the given length.
std::string Halted(std::size_t length) {
    return "PC = " + std::to_string(length - 1) + " -   Halt executed\n";
}

TEST_F(KitOptions, KeysAreAnsweredInOrderWithRefusalsReported) {
    // Read a key into A, save it in B (MOV B,A); 16-bit keys into HL; one more key.
    const auto program = Program({Service(5), {0x47}, Service(12, 0), Service(5)});
    const Result r = Run(program, {"--keys", "x,16,-1,0x0F,0X10,09,0x1234", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Invalid Number\n"
                     "Number should be within 0 and 15\n"
                     "Number should be within 0 and 15\n"
                     "Invalid Number\n"
                     "Invalid Number\n");
    // 0x0F answered the first prompt; 0x1234 the second; the third was
    // cancelled, so A still holds the service number.
    EXPECT_NE(r.out.find(R"("A": 5, "B": 15,)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"("H": 18, "L": 52,)"), std::string::npos) << r.out;
    // Octal and decimal answers, and a list that is empty from the start.
    const Result octal = Run(Program({Service(12, 1)}), {"--keys", "0377", "--json"});
    EXPECT_NE(octal.out.find(R"("L": 255,)"), std::string::npos) << octal.out;
    const Result none = Run(Program({Service(5)}), {"--json"});
    EXPECT_NE(none.out.find(R"("A": 5,)"), std::string::npos) << none.out;
    EXPECT_EQ(none.err, "");
}

TEST_F(KitOptions, LedDigitsAreDrawnAtTheEnd) {
    // Err, then the hex byte 0x9F in digits 6 and 7 (MVI L,9Fh), then a point in digit 1.
    const auto program = Program({Service(4), {0x2E, 0x9F}, Service(11, 2), Service(2, 3)});
    const Result r = Run(program, {});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Halted(program.size()) + "           _                 _   _\n"
                                              "          |_   _   _        |_| |_\n"
                                              "       .  |_  |   |          _| |\n");
}

TEST_F(KitOptions, PrinterToStandardOutputJsonOrFile) {
    const auto program = Program({MviB('O'), Service(16), MviB('K'), Service(16), MviB(0x0A),
                                  Service(16, 0), MviB(0xC3), Service(16, 1), Service(17)});
    Result r = Run(program, {"--no-delay"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find("PC =")), "OK\nC3\r\n");

    r = Run(program, {"--lpt1", "-", "--json"});
    EXPECT_NE(r.out.find(R"("lpt1": "OK\nC3\r\n")"), std::string::npos) << r.out;
    // Only the JSON object on standard output.
    EXPECT_EQ(r.out.find('{'), 0u) << r.out;
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;

    const auto file = (dir / "lpt1.txt").string();
    r = Run(program, {"--lpt1", file, "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(clitest::ReadFile(file), "OK\r\nC3\r\r\n");
    EXPECT_EQ(r.out.find("\"lpt1\""), std::string::npos);

    const auto missing = (dir / "no" / "lpt1.txt").string();
    r = Run(program, {"--lpt1", missing});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "PC = 6 -  Cannot open temporary file<" + missing + "> used for printing");
}

TEST_F(KitOptions, SerialPortsOnPseudoTerminals) {
    Pty com1, com2;
    com2.Send(std::string("\xFF", 1));
    // Send 00h and FFh on COM1, receive into B on COM2, send B back on COM1.
    const auto program = Program({MviB(0x00),
                                  Service(15, 0),
                                  MviB(0xFF),
                                  Service(15, 0),
                                  MviB(0x11),
                                  Service(14, 1),
                                  {0x78}, /* MOV A,B */
                                  {0x32, 0x00, 0x30},
                                  /* STA 3000h */ Service(15, 0)});
    const Result r = Run(program, {"--com1", com1.Path(), "--com2", com2.Path(), "--json"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(com1.Drain(), std::string("\x00\xFF\xFF", 3));
    EXPECT_NE(r.out.find(R"("B": 255,)"), std::string::npos) << r.out;

    const Result missing = Run(Program({Service(15, 1)}), {"--com2", (dir / "tty").string()});
    EXPECT_EQ(missing.status, 4);
    EXPECT_EQ(missing.out.substr(0, missing.out.find('\n')), "PC = 4 -  Error opening COM2");
}

TEST_F(KitOptions, InterruptEndsAWaitingReceive) {
    Pty com1;
    const Result r = Run(Program({Service(14, 0)}), {"--com1", com1.Path()}, [&](pid_t pid) {
        Interrupt(pid, [&] { return HoldsOpen(pid, com1.Path()); });
    });
    // Interrupted, as every run that Ctrl+C ends.
    EXPECT_EQ(r.status, 130) << r.out << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "PC = 4 -  Serial transfer cancelled: the run was stopped");
}

TEST_F(KitOptions, InterruptEndsALoopAndALongDelay) {
    // JMP 0: never stops by itself.
    Result r = Run({0xC3, 0x00, 0x00}, {},
                   [](pid_t pid) { Interrupt(pid, [pid] { return RunThreadStarted(pid); }); });
    EXPECT_EQ(r.status, 130) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("Interrupted after ", 0), 0u) << r.out;
    // A delay of 65535 x 7 ms (LXI H,FFFFh).
    r = Run(Program({{0x21, 0xFF, 0xFF}, Service(9)}), {},
            [](pid_t pid) { Interrupt(pid, [pid] { return RunThreadStarted(pid); }); });
    EXPECT_EQ(r.status, 130) << r.out << r.err;
}

TEST_F(KitOptions, NoDelaySkipsDelaysAndBeeps) {
    // 65535 x 7 ms of delay and two beeps: the test's timeout fails a real wait.
    const auto program = Program({{0x21, 0xFF, 0xFF}, Service(9), Service(8, 0), Service(8, 1)});
    const Result r = Run(program, {"--no-delay", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(R"("code": 28)"), std::string::npos) << r.out;
}

} // namespace
