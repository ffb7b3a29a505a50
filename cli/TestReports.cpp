// The results of orvanta-cli test: the table on the terminal and the csv,
// json and junit reports.
#include "cli/TestReports.h"

#include "cli/JsonWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace cli {

namespace {

// Width on the terminal: UTF-8 characters, not bytes.
std::size_t Shown(const std::string& s) {
    // Only bytes that are not UTF-8 continuation bytes (10xxxxxx) are counted, so "é" (C3 A9)
    // counts as one column.
    std::size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Never truncates: a string already wider than width comes back unchanged, e.g. "ab" padded to 5
// is "ab   ".
std::string Pad(const std::string& s, std::size_t width) {
    const std::size_t shown = Shown(s);
    return s + std::string(width > shown ? width - shown : 0, ' ');
}

std::string Csv(const std::string& s) {
    // A field holding a comma, quote, CR or LF is quoted with its quotes doubled, e.g. a"b,c
    // becomes "a""b,c"; any other field is written as it is.
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Differences are joined by "; " and each hint is prefixed with "hint: ", e.g. differences x, y
// and hint h give "x; y; hint: h", and a lone hint h gives "hint: h".
std::string Joined(const CaseResult& r) {
    std::string text;
    for (const std::string& d : r.differences)
        text += (text.empty() ? "" : "; ") + d;
    for (const std::string& h : r.hints)
        text += (text.empty() ? "hint: " : "; hint: ") + h;
    return text;
}

// Text for XML: escaped, and what XML 1.0 cannot hold (control characters,
// bytes that are not UTF-8) written as DisplayText writes them.
std::string Xml(const std::string& s) {
    std::string out;
    // DisplayText runs first, so the escaping applies to its output; all five special characters
    // are escaped, so the result fits both attribute values and element text.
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

} // namespace

void PrintTable(const TestFile& tests, const std::vector<SubmissionResult>& results) {
    // Columns start as wide as their headings and grow to the widest shown path and case name,
    // measured in characters rather than bytes.
    std::size_t wSub = std::strlen("SUBMISSION"), wCase = std::strlen("CASE");
    for (const SubmissionResult& s : results)
        wSub = std::max(wSub, Shown(DisplayText(s.path)));
    for (const TestCase& c : tests.cases)
        wCase = std::max(wCase, Shown(DisplayText(c.name)));
    // Equals the width of a row before its details (two padded columns, two separators and the
    // six-character "pass  "), so later details line up under the first one.
    const std::string indent(wSub + wCase + 4 + 6, ' ');
    std::printf("%s  %s  RESULT  DETAILS\n", Pad("SUBMISSION", wSub).c_str(),
                Pad("CASE", wCase).c_str());
    for (const SubmissionResult& s : results) {
        for (std::size_t i = 0; i < tests.cases.size(); ++i) {
            // Indexes the results by test case position, so each submission needs one CaseResult
            // per test case, in the same order.
            const CaseResult& r = s.cases[i];
            std::vector<std::string> details = r.differences;
            for (const std::string& h : r.hints)
                details.push_back("hint: " + h);
            std::string row = Pad(DisplayText(s.path), wSub) + "  " +
                              Pad(DisplayText(tests.cases[i].name), wCase) + "  " +
                              (r.passed ? "pass  " : "FAIL  ");
            // A row without details loses the padding of its last column, so no line ends in
            // blanks.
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

// One line per submission and case; the details column is the Joined text, quoted where needed.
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
        // The error is null for a submission that assembled.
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

std::string JunitReport(const TestFile& tests, const std::vector<SubmissionResult>& results) {
    // Failures are counted as cases minus passes, for the testsuites element and again per
    // submission.
    std::size_t all = 0, failures = 0;
    for (const SubmissionResult& s : results) {
        all += s.cases.size();
        failures += s.cases.size() - s.passed;
    }
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<testsuites name=\"" + Xml(tests.path) + "\" tests=\"" + std::to_string(all) +
           "\" failures=\"" + std::to_string(failures) + "\">\n";
    for (const SubmissionResult& s : results) {
        // The time of a suite is the sum of its cases' seconds, written with six decimals.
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
            // A passing case is written as a self-closing testcase.
            if (r.passed) {
                out += "/>\n";
                continue;
            }
            // The message is the first difference, or "failed" when there is none; the body holds
            // every difference and hint, one per line.
            const std::string first = r.differences.empty() ? "failed" : r.differences.front();
            std::string body;
            for (const std::string& d : r.differences)
                body += Xml(d) + "\n";
            for (const std::string& h : r.hints)
                body += "hint: " + Xml(h) + "\n";
            // The type is "assembly" when the submission has an error, otherwise "mismatch";
            // errors is always written as 0.
            out += ">\n      <failure message=\"" + Xml(first) + "\" type=\"" +
                   (s.error.empty() ? "mismatch" : "assembly") + "\">" + body +
                   "</failure>\n    </testcase>\n";
        }
        out += "  </testsuite>\n";
    }
    out += "</testsuites>\n";
    return out;
}

} // namespace cli
