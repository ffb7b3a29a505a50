/*
 * Implements "orvanta-cli test". ParseOptions splits the arguments into a test file, submissions,
 * a job count and report requests. TestCommand then reads the test file, checks that every report
 * path can be written and expands folders into source lists with CollectSubmissions, all before
 * any grading, so these mistakes end with the usage status. GradeSubmissions then fills one
 * SubmissionResult per source with the chosen job count, after which the table is printed and each
 * report is written. The exit status reflects failed cases and failed report writes.
 */
#include "cli/TestCommand.h"

#include "cli/CliNumbers.h"
#include "cli/JsonWriter.h"
#include "cli/OutputFile.h"
#include "cli/RunCommand.h"
#include "cli/TestReports.h"
#include "grade/TestFile.h"
#include "grade/TestGrader.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace cli {

using grade::GradeSubmissions;
using grade::ReadTestFile;
using grade::TestFileError;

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
        // next consumes the following argument as this option's value, whatever it looks like, and
        // names what was expected when none is left.
        const auto next = [&](const char* what) -> const std::string& {
            if (i + 1 >= args.size()) throw UsageProblem(a + " needs " + what);
            return args[++i];
        };
        // After "--", and for "-" or any argument not starting with '-', the argument is an
        // operand. Options and operands may be mixed, and the first operand is the test file.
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
            // --report consumes two arguments, the format and then the path, and checks the format
            // only after both are taken.
            r.format = next("a format (csv, json or junit) and a file");
            r.path = next("a file after the format");
            if (r.format != "csv" && r.format != "json" && r.format != "junit")
                throw UsageProblem("--report: '" + r.format + "' is none of csv, json, junit");
            o.reports.push_back(r);
        } else {
            throw UsageProblem("unknown option '" + a + "'");
        }
    }
    // --help skips the operand checks, so "test --help" on its own prints the usage.
    if (o.help) return o;
    if (positionals.empty()) throw UsageProblem("a test file is needed");
    o.testFile = positionals.front();
    o.submissions.assign(positionals.begin() + 1, positionals.end());
    if (o.submissions.empty()) throw UsageProblem("no submission given after the test file");
    return o;
}

bool IsSource(const fs::path& p) {
    // The extension is compared exactly, so ".ASM" or ".85.bak" files inside a folder are not
    // taken.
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
        // A named path that is not a folder is taken as given, whatever its extension; only files
        // found inside folders are filtered by IsSource.
        if (!fs::is_directory(st)) {
            found.push_back(name);
            continue;
        }
        std::vector<std::string> inFolder;
        for (fs::recursive_directory_iterator
                 it(name, fs::directory_options::skip_permission_denied, ec),
             end;
             !ec && it != end; it.increment(ec)) {
            // An error on a single entry is ignored and makes is_regular_file false, so that entry
            // is skipped; only an error of the iteration itself, in ec, stops the search.
            std::error_code ec2;
            if (it->is_regular_file(ec2) && IsSource(it->path()))
                inFolder.push_back(it->path().string());
        }
        if (ec) throw UsageProblem("cannot read the folder '" + name + "': " + ec.message());
        if (inFolder.empty())
            throw UsageProblem("no .85 or .asm file in the folder '" + name + "'");
        // Paths are sorted as whole strings within each folder, while named arguments keep their
        // order. A source named twice, or reached from two folders, is graded twice.
        std::sort(inFolder.begin(), inFolder.end());
        found.insert(found.end(), inFolder.begin(), inFolder.end());
    }
    return found;
}

} // namespace

int TestCommand(const std::vector<std::string>& args) {
    TestOptions options;
    TestFile tests;
    std::vector<SubmissionResult> results;
    // Mistakes in the options, the test file, a report path or a submission path all leave through
    // the catches below with ExitUsage, before any grading starts.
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

    // hardware_concurrency may return 0, hence the floor of 1. The count is then capped at the
    // number of submissions, so 8 processors and 3 submissions give 3 jobs. results is never empty
    // here, so jobs stays at least 1.
    unsigned jobs = options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, results.size()));
    GradeSubmissions(tests, results, jobs);

    PrintTable(tests, results);
    FlushStdout();
    int status = 0;
    // A submission counts as failed when its passed count differs from its number of cases.
    for (const SubmissionResult& s : results)
        if (s.passed != s.cases.size()) status = ExitTestFailed;
    // Every report is attempted even after one fails. A failed write sets ExitInternal, which
    // replaces a failed-case status, so that status alone no longer shows whether cases failed.
    for (const Report& r : options.reports) {
        // Only csv, json and junit get through ParseOptions, so any format that reaches the last
        // branch is junit.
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
