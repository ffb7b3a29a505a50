/*
 * Implements the assemble subcommand. It reads the options into a list of sources, an origin and
 * optional export file names, then builds each source in its own Machine and Assembler through
 * AssembleSource. For one source, exports are then written by WriteExports from a second assembly
 * of their own, and a result is printed as a JSON line or a terminal summary. A Diagnostic or
 * ExportFailed is caught per source, so later sources still run, and the exit status is the
 * largest code seen. Standard output is flushed before anything goes to standard error, so the two
 * streams stay in order.
 */
#include "cli/AssembleCommand.h"

#include "asm/Assembler.h"
#include "asm/Build.h"
#include "asm/ProgramExport.h"
#include "cli/CliNumbers.h"
#include "cli/JsonWriter.h"
#include "cli/OutputFile.h"
#include "cli/RunCommand.h"
#include "core/Machine.h"
#include "debuginfo/DebugInfo.h"
#include "diag/KeptTexts.h"
#include "image/IntelHex.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <utility>

namespace cli {

namespace {

// Printed only for --help or -h; every usage error instead ends with a one-line hint that points
// here.
const char* AssembleUsage() {
    return "usage: orvanta-cli assemble [--json] [--origin ADDR] [--] SOURCE.85 [more.85 ...]\n"
           "       orvanta-cli assemble [--json] [--listing FILE] [--hex FILE] [--bin FILE] "
           "SOURCE.85\n"
           "\n"
           "Assembles each source into a fresh machine and writes SOURCE.85.debug beside\n"
           "it, as Build does in the IDE. An error is reported as\n"
           "  SOURCE.85:LINE:COLUMN: error: MESSAGE\n"
           "on standard error; with --json every source gives one line on standard output:\n"
           "  {\"file\": \"SOURCE.85\", \"error\": {\"kind\": K, \"code\": N, \"line\": L,\n"
           "   \"column\": C, \"message\": \"...\"}}   (\"error\": null when it assembled)\n"
           "JSON output is always valid UTF-8: a byte that is not (a Latin-1 file name)\n"
           "is written as \\u00XX with its value. On the terminal, control characters in\n"
           "names and messages are escaped the same way. A source that cannot be read\n"
           "gives \"Error could not open file\" followed by the reason. -- ends the\n"
           "options: every argument after it is a source (a name starting with -).\n"
           "--origin ADDR places a source without ORG at ADDR (default 0) and starts it\n"
           "there; 0x4200 suits programs written for simulators that load there.\n"
           "\n"
           "Exports (one source only, combinable), each from an assembly of its own:\n"
           "  --listing FILE  every source line with its number, address and bytes, then\n"
           "                  the symbol table sorted by name\n"
           "  --hex FILE      Intel HEX of exactly the bytes the program stores: data\n"
           "                  records of at most 16 bytes, then the end-of-file record\n"
           "  --bin FILE      the bytes from the lowest to the highest address stored,\n"
           "                  gaps as 00; its start address is printed (with --json in\n"
           "                  a \"binary\" field: {\"file\", \"start\", \"size\"})\n"
           "A file is written complete or not at all (a temporary file renamed over it).\n"
           "\n"
           "Exit status: 0 all assembled, 1 a source did not assemble, 2 usage error or\n"
           "an export that could not be written, 5 orvanta-cli itself failed (out of\n"
           "memory, standard output not written).\n";
}

} // namespace

void AssembleSource(Machine& machine, Assembler& assembler, DebugInfo& debugInfo,
                    const std::string& path, const std::string& debugPath) {
    // Declared outside the try so that the debug information result can be checked once the build
    // has returned normally.
    BuildOutcome outcome;
    try {
        outcome = BuildProgram(machine, assembler, debugInfo, path, debugPath);
    } catch (const Diagnostic& e) {
        // "Error could not open file", followed by why.
        const std::string& reason = assembler.SourceFailureReason();
        // Any other error, or a cannot-open error with no recorded reason, propagates unchanged.
        if (e.GetCode() != ErrCode::CannotOpenFile || reason.empty()) throw;
        // Rebuilt with the same kind, code, line and column, so only the message grows, as MESSAGE
        // + ": " + reason.
        throw Diagnostic(e.GetKind(), e.GetCode(), e.GetMessage() + ": " + reason, e.GetLine(),
                         e.GetColumn());
    }
    // The program itself assembled, but a debug file that cannot be read back still counts as a
    // failed source for the caller.
    if (outcome.debugInfoError) throw *outcome.debugInfoError;
}

// Keys come in a fixed order: file, then binary when given, then error.
std::string AssemblyResultJson(const std::string& path, const Diagnostic* error,
                               const BinaryInfo* binary) {
    JsonWriter j;
    j.BeginObject().Key("file").Value(path);
    if (binary) {
        j.Key("binary")
            .BeginObject()
            .Key("file")
            .Value(binary->file)
            .Key("start")
            .Value(static_cast<std::int64_t>(binary->start));
        j.Key("size").Value(static_cast<std::int64_t>(binary->size)).EndObject();
    }
    j.Key("error");
    if (!error) {
        j.Null();
    } else {
        j.BeginObject()
            .Key("kind")
            .Value(error->GetKind())
            .Key("code")
            .Value(error->GetCode())
            .Key("line");
        // An error without a place (the debug file's own errors) has none.
        if (error->GetLine() >= 0)
            j.Value(error->GetLine());
        else
            j.Null();
        j.Key("column");
        if (error->GetColumn() >= 0)
            j.Value(error->GetColumn());
        else
            j.Null();
        j.Key("message").Value(error->GetMessage()).EndObject();
    }
    j.EndObject();
    return j.Text();
}

void ReportAssemblyError(const std::string& path, const Diagnostic& e, bool json) {
    if (json) {
        // Flushed at once, so this line reaches standard output before anything later written to
        // standard error.
        std::printf("%s\n", AssemblyResultJson(path, &e).c_str());
        FlushStdout();
        return;
    }
    // Control characters in names go to the terminal escaped, as in JSON.
    const std::string name = DisplayText(path), message = DisplayText(e.GetMessage());
    // The LINE:COLUMN form needs both values; if either is negative, the shorter "NAME: error:
    // MESSAGE" form is used.
    if (e.GetLine() >= 0 && e.GetColumn() >= 0)
        std::fprintf(stderr, "%s:%d:%d: error: %s\n", name.c_str(), e.GetLine(), e.GetColumn(),
                     message.c_str());
    else
        std::fprintf(stderr, "%s: error: %s\n", name.c_str(), message.c_str());
}

namespace {

// --listing, --hex and --bin of one source.
struct Exports {
    std::string listing, hex, bin;
    // An empty name means the option was not given; the parser rejects an empty file name, so an
    // empty field can mean nothing else.
    bool Any() const { return !listing.empty() || !hex.empty() || !bin.empty(); }
};

// Thrown by WriteExport and WriteExports; AssembleCommand catches it per source and turns it into
// the usage exit status.
struct ExportFailed {
    std::string message;
};

// Compares device and inode, so two spellings of one path, or a hard link, still match; false when
// either path cannot be stat'ed, as for an export that does not exist yet.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// On failure the message reads like "--hex: cannot write 'out.hex': REASON", where REASON comes
// from WriteOutputFile.
void WriteExport(const std::string& option, const std::string& file, std::string_view bytes) {
    if (const std::string reason = WriteOutputFile(file, bytes); !reason.empty())
        throw ExportFailed{option + ": cannot write '" + file + "': " + reason};
}

// Writes the exports of an assembled source; the binary's place comes back.
std::optional<BinaryInfo> WriteExports(const std::string& path, const Exports& e,
                                       std::uint16_t origin) {
    // An export never replaces the program's own source.
    for (const auto& [option, file] :
         {std::pair{"--listing", &e.listing}, {"--hex", &e.hex}, {"--bin", &e.bin}})
        if (!file->empty() && SameFile(*file, path))
            throw ExportFailed{std::string(option) + ": '" + *file + "' is the source file"};
    // Reached only when no export names the source. The listing text is requested only when
    // --listing was given.
    const ExportedProgram program = AssembleForExport(path, !e.listing.empty(), origin);
    if (!e.listing.empty()) WriteExport("--listing", e.listing, program.listing);
    if (!e.hex.empty()) WriteExport("--hex", e.hex, program.IntelHexText());
    // Without --bin there is no binary to report, so the caller prints no summary line.
    if (e.bin.empty()) return std::nullopt;
    const BinaryImage binary =
        BinaryImage::From(program.image->memory.data(), program.image->WrittenRanges());
    // A program that stores nothing would give an empty file, so it is refused instead.
    if (binary.bytes.empty())
        throw ExportFailed{"--bin: the program stores no bytes; '" + e.bin + "' not written"};
    WriteExport("--bin", e.bin, binary.bytes);
    // The size is the byte count of the image, gaps included, so start + size - 1 is its highest
    // address.
    return BinaryInfo{e.bin, binary.start, binary.bytes.size()};
}

} // namespace

// Options are read until "--". After that, and for any argument that looks like no option, the
// argument is a source.
int AssembleCommand(const std::vector<std::string>& args) {
    bool json = false;
    std::vector<std::string> sources;
    Exports exports;
    std::uint16_t origin = 0;
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // --listing FILE or --listing=FILE, and the same for --hex and --bin.
        std::string* target = nullptr;
        // The option name is the text before the first '=': "--hex=out.hex" gives "--hex", and
        // "--hex" alone gives itself.
        std::string name = arg.substr(0, arg.find('='));
        if (options && name == "--listing") target = &exports.listing;
        if (options && name == "--hex") target = &exports.hex;
        if (options && name == "--bin") target = &exports.bin;
        if (target) {
            // An '=' was present, so the value follows it in the same argument; otherwise the next
            // argument is taken and skipped.
            if (name.size() < arg.size()) {
                *target = arg.substr(name.size() + 1);
            } else if (i + 1 < args.size()) {
                *target = args[++i];
            } else {
                std::fprintf(
                    stderr,
                    "orvanta-cli: %s: a file name is missing\n(see orvanta-cli assemble --help)\n",
                    name.c_str());
                return ExitUsage;
            }
            // "--hex=" or an empty next argument is refused, which keeps an empty field meaning
            // "not given".
            if (target->empty()) {
                std::fprintf(
                    stderr,
                    "orvanta-cli: %s: a file name is missing\n(see orvanta-cli assemble --help)\n",
                    name.c_str());
                return ExitUsage;
            }
            continue;
        }
        if (options && name == "--origin") {
            std::string value;
            // A missing value leaves value empty, and ParseNumber then judges it like any other
            // text.
            if (name.size() < arg.size())
                value = arg.substr(name.size() + 1);
            else if (i + 1 < args.size())
                value = args[++i];
            // The limit 0xFFFF makes the narrowing to std::uint16_t below exact.
            const auto v = ParseNumber(value, 0xFFFF);
            if (!v) {
                std::fprintf(stderr,
                             "orvanta-cli: --origin: '%s' is not an address (0 to 0xFFFF)\n(see "
                             "orvanta-cli assemble --help)\n",
                             DisplayText(value).c_str());
                return ExitUsage;
            }
            origin = static_cast<std::uint16_t>(*v);
            continue;
        }
        // Once "--" has been seen, even "--json" or "--help" is taken as a source name.
        if (!options) {
            sources.push_back(arg);
        } else if (arg == "--") {
            options = false; // every argument after it is a source
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(AssembleUsage(), stdout);
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr,
                         "orvanta-cli: unknown option '%s'\n(see orvanta-cli assemble --help)\n",
                         DisplayText(arg).c_str());
            return ExitUsage;
        } else {
            sources.push_back(arg);
        }
    }
    if (sources.empty()) {
        std::fputs(
            "orvanta-cli: assemble: no source file given\n(see orvanta-cli assemble --help)\n",
            stderr);
        return ExitUsage;
    }

    // Export file names are single paths, so with more than one source they would overwrite each
    // other.
    if (exports.Any() && sources.size() > 1) {
        std::fputs("orvanta-cli: assemble: --listing, --hex and --bin take one source file\n"
                   "(see orvanta-cli assemble --help)\n",
                   stderr);
        return ExitUsage;
    }

    // Combined with std::max, so one failing source decides the result even when later sources
    // succeed.
    int worst = 0;
    for (const std::string& path : sources) {
        // A fresh machine and assembler per source: nothing carries over.
        auto machine = std::make_unique<Machine>();
        // The Assembler is built on the machine created just above; both are thrown away at the
        // end of each iteration.
        auto assembler = std::make_unique<Assembler>(*machine);
        assembler->SetDefaultOrigin(origin);
        DebugInfo debugInfo;
        try {
            // Its debug file would land among the system's own names (a source
            // that is no regular file gets the assembler's own message).
            struct stat st {};
            // Only a regular file is checked for its folder; anything else goes on to the
            // assembler, which reports the open failure itself.
            const bool regular = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
            // An empty reason means the folder is an ordinary one, and the build goes ahead.
            if (const std::string reason = regular ? SystemFolderReason(SourceFolder(path)) : "";
                !reason.empty())
                throw Diagnostic(Diagnostic::KindError, ErrCode::CannotOpenFile,
                                 KeptText::DebugCannotOpen + path + ".debug>: " + reason);
            AssembleSource(*machine, *assembler, debugInfo, path);
            // Exports run only after AssembleSource returned without throwing.
            const std::optional<BinaryInfo> binary =
                exports.Any() ? WriteExports(path, exports, origin) : std::nullopt;
            if (json) {
                std::printf("%s\n",
                            AssemblyResultJson(path, nullptr, binary ? &*binary : nullptr).c_str());
            } else if (binary) {
                // For example, 16 bytes starting at 4200h are printed as "4200h to 420Fh; start
                // address 4200h".
                std::printf("%s: %zu bytes, %04Xh to %04Xh; start address %04Xh\n",
                            DisplayText(binary->file).c_str(), binary->size, binary->start,
                            static_cast<unsigned>(binary->start + binary->size - 1), binary->start);
            }
        } catch (const Diagnostic& e) {
            ReportAssemblyError(path, e, json);
            worst = std::max(worst, ExitAssemblyError);
        } catch (const ExportFailed& e) {
            // Flushed first, so the JSON lines of earlier sources appear before this message on
            // standard error.
            FlushStdout();
            std::fprintf(stderr, "orvanta-cli: %s\n", DisplayText(e.message).c_str());
            worst = std::max(worst, static_cast<int>(ExitUsage));
        }
    }
    // The flush result is not checked here; FlushStdout records a failure for StdoutError.
    FlushStdout();
    return worst;
}

} // namespace cli
