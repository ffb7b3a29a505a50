#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A pseudo-terminal pair for a kit serial port without hardware. The IDE holds
// the master side; the slave side's path is given to the kit as the port's
// device, so the serial system calls open, use and close it like any other
// serial line.
//
// The line is raw from the start (no echo, no line editing, no CR/LF or
// signal translation), and a slave descriptor is held open for the pair's
// whole life: the master then never sees a hang-up between the system calls'
// own open/close cycles, and bytes written to the master wait in the line's
// input queue until a receive reads them. The master is non-blocking.
class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Creates the pair. False with LastError() set when the system has no
    // pseudo-terminal to give; an open pair is closed first.
    bool Open();
    void Close();

    bool IsOpen() const { return master_ >= 0; }
    int MasterFd() const { return master_; }
    // The program's side, for example "/dev/pts/3"; empty while closed.
    const std::string& SlavePath() const { return slavePath_; }
    const std::string& LastError() const { return lastError_; }

    // Appends to out what the program has sent so far, at most limit bytes,
    // without waiting. Returns the number of bytes appended; -1 on an error
    // other than "nothing there yet" (LastError() says which).
    long ReadAvailable(std::string& out, std::size_t limit = 65536);
    // Writes as much of data as the line takes now, without waiting, and
    // returns the number of bytes taken (0 when the input queue is full);
    // -1 on an error.
    long WriteSome(std::string_view data);

private:
    void SetError(const char* what, int error);

    int master_ = -1;
    int keeper_ = -1; // slave descriptor that keeps the line up
    std::string slavePath_;
    std::string lastError_;
};
