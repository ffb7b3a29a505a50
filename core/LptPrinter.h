#pragma once

#include <functional>
#include <string>
#include <string_view>

// The printer LPT1. Text goes to one destination:
//  - a file or device path: appended, each line feed written as CR LF (the
//    line ends a parallel printer expects);
//  - the system print queue: `lp` started without a shell, the text on its
//    standard input (one job per print; an empty text sends none). What lp
//    writes to its error output goes into the failure's message, never to
//    ours;
//  - a sink: a function that takes the text unchanged (orvanta-cli's standard
//    output or its JSON result).
// A destination that cannot take the text raises Diagnostic kind 1, code 32
// with the destination's name; no temporary file is made.
//
// A path or print queue that stops taking text (a FIFO nobody reads, a
// printer out of paper, an lp that hangs) never blocks for good: opening and
// writing wait in short slices, and between two slices a stop request ends
// the print with CancelledText (kind 1, code 32).
class LptPrinter {
public:
    enum class Kind { Path, PrintQueue, Sink };
    using Sink = std::function<void(std::string_view)>;
    // Polled between the short waits of a print; true cancels it.
    using StopPredicate = std::function<bool()>;

    // Text raised when a print is cancelled by a stop request.
    static constexpr const char* CancelledText = "Printing cancelled: the run was stopped";

    // Default: DefaultPath().
    LptPrinter();

    static LptPrinter ToPath(std::string path);
    // queue empty: lp's default destination.
    static LptPrinter ToPrintQueue(std::string queue = {});
    static LptPrinter ToSink(Sink sink, std::string name);

    // Where the text goes when nothing was chosen: lpt1.txt in the user's data
    // folder ($XDG_DATA_HOME/Orvanta, else ~/.local/share/Orvanta), which
    // works without a parallel port or print server. Its folder is created on
    // the first print.
    static std::string DefaultPath();

    void Print(std::string_view text, const StopPredicate& stop = {}) const;

    Kind GetKind() const { return kind_; }
    // Path, queue or sink name, as shown in error messages.
    const std::string& Destination() const { return destination_; }
    // A sentence for the user telling where printed text goes.
    std::string Describe() const;

    // "Cannot open temporary file<%s> used for printing" with destination.
    static std::string FailureText(std::string_view destination);

private:
    // Raises the failure; reason (the print command's error output) follows
    // the text on a line of its own.
    [[noreturn]] void Fail(std::string_view reason = {}) const;
    void PrintToPath(std::string_view text, const StopPredicate& stop) const;
    void PrintToQueue(std::string_view text, const StopPredicate& stop) const;

    Kind kind_ = Kind::Path;
    std::string destination_;
    bool createFolder_ = false;
    Sink sink_;
};
