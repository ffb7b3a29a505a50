/*
 * Turns a hand-written TOML test file into TestFile values. ReadTestFile loads the bytes and
 * ParseTestFile has toml++ parse them. ReadCase, ReadSetting and ReadExpectation then check each
 * [[case]] and its [case.set] and [case.expect] tables, entry by entry. A Reader holding the path
 * turns every problem into a TestFileError of the form PATH:LINE: message, using the line toml++
 * records for the node at fault, so the first error ends the whole parse. InFileOrder restores the
 * written order of keys, so settings, expectations and errors follow the file.
 */
#include "grade/TestFile.h"

#include "grade/GradeText.h"
#include "isa/Ascii.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace grade {

namespace {

// 4 << 20 is 4194304 bytes; ReadTestFile refuses anything longer.
constexpr std::size_t MaxTestFileBytes = 4u << 20;

// Holds only the path for messages; each checker either returns a converted value or throws
// through Fail, so callers never see a half-checked value.
class Reader {
public:
    explicit Reader(const std::string& path) : path_(path) {}

    // Both overloads throw; the node overload uses the line where toml++ found the start of the
    // node.
    [[noreturn]] void Fail(int line, const std::string& what) const {
        throw TestFileError(path_ + ":" + std::to_string(line) + ": " + what);
    }
    [[noreturn]] void Fail(const toml::node& node, const std::string& what) const {
        Fail(static_cast<int>(node.source().begin.line), what);
    }

    // A number as the assembler writes it (15, 0Fh, 0x0F), as a TOML
    // integer or a string; at most max.
    std::uint64_t Number(const toml::node& node, const std::string& key, std::uint64_t max) const {
        // TOML integers are signed 64-bit, so negatives are refused before the unsigned comparison
        // with max.
        if (const auto* i = node.as_integer()) {
            if (i->get() < 0 || static_cast<std::uint64_t>(i->get()) > max)
                Fail(node, key + ": " + std::to_string(i->get()) + " is out of range (0 to " +
                               std::to_string(max) + ")");
            return static_cast<std::uint64_t>(i->get());
        }
        // Booleans count only where max is 1, which here means flag expectations: true gives 1 and
        // false gives 0. Anywhere else a boolean falls through to the final error.
        if (const auto* b = node.as_boolean(); b && max == 1) return b->get() ? 1 : 0; // flags
        if (const auto* s = node.as_string()) {
            // Strings are trimmed of blanks and tabs first, so " 0Fh " gives 15; a value above max
            // fails the same way as malformed text.
            const auto value = ParseNumber(Trim(s->get()), max);
            if (!value)
                Fail(node, key + ": '" + s->get() + "' is not a number up to " +
                               std::to_string(max) + " (write 15, 0Fh or 0x0F)");
            return *value;
        }
        Fail(node, key + ": a number is expected");
    }

    // Hex pairs, blanks between them allowed: "05 0A", "050A"; a single
    // number is one byte.
    std::vector<std::uint8_t> Bytes(const toml::node& node, const std::string& key) const {
        // A bare integer is one byte, range-checked to 0..FFh by Number.
        if (node.is_integer()) return {static_cast<std::uint8_t>(Number(node, key, 0xFF))};
        const auto* s = node.as_string();
        if (!s) Fail(node, key + ": bytes are expected as hex pairs, e.g. \"05 0A\"");
        std::vector<std::uint8_t> bytes;
        std::string digits;
        // First pass: collect the hex digits, refusing any character other than a hex digit, a
        // blank or a tab.
        for (char c : s->get()) {
            if (c == ' ' || c == '\t') continue;
            if (!ascii::IsHexDigit(c))
                Fail(node, key + ": '" + s->get() + "' is not hex pairs (e.g. \"05 0A\")");
            digits += c;
        }
        // Blanks only between pairs: "5 0A" is a mistake, not 50 0A.
        std::size_t run = 0;
        // Second pass: count each run of digits between blanks, with the appended blank ending the
        // last run. "050 A" has runs of 3 and 1 and fails. Since every run is even, digits has an
        // even length for the loop below.
        for (char c : s->get() + " ") {
            if (c == ' ' || c == '\t') {
                if (run % 2)
                    Fail(node, key + ": '" + s->get() + "' is not hex pairs (e.g. \"05 0A\")");
                run = 0;
            } else {
                ++run;
            }
        }
        // A string of only blanks yields no digits and fails here.
        if (digits.empty()) Fail(node, key + ": no bytes given");
        // Each two digits make one byte: "05 0A" becomes 05, 0A.
        for (std::size_t i = 0; i < digits.size(); i += 2)
            bytes.push_back(
                static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
        return bytes;
    }

    std::string Text(const toml::node& node, const std::string& key) const {
        const auto* s = node.as_string();
        if (!s) Fail(node, key + ": a string is expected");
        return s->get();
    }

    // Strips only blanks and tabs, not other whitespace; it is static so ReadSetting can call it
    // without a Reader.
    static std::string Trim(std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
            s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
            s.remove_suffix(1);
        return std::string(s);
    }

    // "mem[2050h]", "mem[RESULT]": the name before the bracket and the place.
    bool Indexed(const std::string& key, const char* name, const toml::node& at,
                 TestPlace& place) const {
        // Returns false when key is not name[...], so the caller tries its next kind; only a match
        // with a bad inside throws.
        const std::size_t n = std::strlen(name);
        // The key must be at least the name plus two brackets; "mem[]" passes this test and then
        // fails on the empty inside below.
        if (key.size() < n + 2 || key.compare(0, n, name) != 0 || key[n] != '[' ||
            key.back() != ']')
            return false;
        const std::string inside = Trim(std::string_view(key).substr(n + 1, key.size() - n - 2));
        if (inside.empty()) Fail(at, key + ": an address or a label is expected in the brackets");
        // A leading digit means a number, so hex addresses need a leading digit, as in 0A000h;
        // "A000h" would be read as a label.
        if (ascii::IsDigit(inside[0])) {
            const auto value = ParseNumber(inside, 0xFFFF);
            if (!value) Fail(at, key + ": '" + inside + "' is not an address from 0 to FFFFh");
            // mem[2050h] stores 0x2050 and leaves place.label empty.
            place.address = static_cast<std::uint16_t>(*value);
        } else {
            for (char c : inside)
                if (!ascii::IsAlnum(c) && c != '_' && c != '.' && c != '$')
                    Fail(at, key + ": '" + inside + "' is neither an address nor a label");
            // Letters, digits, '_', '.' and '$' are accepted; no lookup happens here.
            place.label = inside;
        }
        return true;
    }

private:
    std::string path_;
};

// Names accepted as 8-bit registers, as 16-bit registers and pairs, and as flags; OneOf matches
// them case-sensitively.
const char* const kBytes[] = {"A", "B", "C", "D", "E", "H", "L", "F"};
const char* const kWords[] = {"SP", "PC", "BC", "DE", "HL"};
const char* const kFlags[] = {"S", "Z", "AC", "P", "CY"};

// True only when s equals an entry exactly, so "a" matches nothing in kBytes.
template <std::size_t N> bool OneOf(const std::string& s, const char* const (&list)[N]) {
    return std::any_of(std::begin(list), std::end(list), [&](const char* x) { return s == x; });
}

// The entries of a table in the order they stand in the file (toml++ keeps
// keys sorted).
std::vector<std::pair<std::string, const toml::node*>> InFileOrder(const toml::table& t) {
    std::vector<std::pair<std::string, const toml::node*>> entries;
    for (const auto& [k, v] : t)
        entries.emplace_back(std::string(k.str()), &v);
    // Sorts by start line, then by column, of each value; stable_sort keeps the table's order for
    // equal positions.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) {
        const auto& a = x.second->source().begin;
        const auto& b = y.second->source().begin;
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return entries;
}

// Register is the default kind of TestSetting, so the register branches below set only reg and
// value.
TestSetting ReadSetting(const Reader& r, const std::string& key, const toml::node& v) {
    TestSetting s;
    s.key = key;
    s.line = static_cast<int>(v.source().begin.line);
    if (r.Indexed(key, "mem", v, s.place)) {
        s.kind = TestSetting::Kind::Memory;
        s.bytes = r.Bytes(v, key);
    } else if (TestPlace port; r.Indexed(key, "port", v, port)) {
        if (!port.address || *port.address > 0xFF)
            r.Fail(v, key + ": a port number from 0 to FFh is expected");
        s.kind = TestSetting::Kind::Port;
        s.place = port;
        // The value written to the port must lie in 0..FFh.
        s.value = static_cast<std::uint16_t>(r.Number(v, key, 0xFF));
    } else if (key == "keys") {
        s.kind = TestSetting::Kind::Keys;
        const auto* list = v.as_array();
        if (!list) r.Fail(v, "keys: a list of numbers is expected, e.g. [\"5\", \"0Ah\"]");
        for (const toml::node& k : *list) {
            // The keypad may ask for negative numbers.
            if (const auto* s2 = k.as_string(); s2 && !s2->get().empty() && s2->get()[0] == '-') {
                const auto magnitude = ParseNumber(Reader::Trim(s2->get().substr(1)), 0x80000000u);
                if (!magnitude) r.Fail(k, "keys: '" + s2->get() + "' is not a number");
                s.keys.push_back(static_cast<std::int32_t>(-static_cast<std::int64_t>(*magnitude)));
                continue;
            }
            // A negative TOML integer is taken as it is, down to INT32_MIN; Number below would
            // refuse it.
            if (const auto* i = k.as_integer(); i && i->get() < 0) {
                if (i->get() < INT32_MIN)
                    r.Fail(k, "keys: " + std::to_string(i->get()) + " is out of range");
                s.keys.push_back(static_cast<std::int32_t>(i->get()));
                continue;
            }
            // Non-negative keys, whether integers or strings, go through Number with INT32_MAX as
            // the limit.
            s.keys.push_back(static_cast<std::int32_t>(r.Number(k, "keys", INT32_MAX)));
        }
    } else if (OneOf(key, kBytes)) {
        s.reg = key;
        s.value = static_cast<std::uint16_t>(r.Number(v, key, 0xFF));
    } else if (OneOf(key, kWords)) {
        s.reg = key;
        s.value = static_cast<std::uint16_t>(r.Number(v, key, 0xFFFF));
    } else {
        r.Fail(v, "'" + key +
                      "' cannot be set (registers A B C D E H L F SP PC BC DE HL, "
                      "\"mem[ADDRESS]\", \"port[N]\", keys)");
    }
    return s;
}

TestExpectation ReadExpectation(const Reader& r, const std::string& key, const toml::node& v) {
    TestExpectation e;
    e.key = key;
    e.line = static_cast<int>(v.source().begin.line);
    // stop accepts only halt, break or steplimit; RunCase can also produce error, which no
    // expectation can ask for.
    if (key == "stop") {
        e.kind = TestExpectation::Kind::Stop;
        e.text = r.Text(v, key);
        if (e.text != "halt" && e.text != "break" && e.text != "steplimit")
            r.Fail(v, "stop: '" + e.text + "' is none of halt, break, steplimit");
    } else if (r.Indexed(key, "mem", v, e.place)) {
        e.kind = TestExpectation::Kind::Memory;
        e.bytes = r.Bytes(v, key);
    } else if (r.Indexed(key, "word", v, e.place)) {
        e.kind = TestExpectation::Kind::Word;
        e.value = static_cast<std::uint16_t>(r.Number(v, key, 0xFFFF));
    } else if (TestPlace port; r.Indexed(key, "port", v, port)) {
        if (!port.address || *port.address > 0xFF)
            r.Fail(v, key + ": a port number from 0 to FFh is expected");
        e.kind = TestExpectation::Kind::Port;
        e.place = port;
        e.value = static_cast<std::uint16_t>(r.Number(v, key, 0xFF));
    } else if (key == "led") {
        e.kind = TestExpectation::Kind::Led;
        e.text = r.Text(v, key);
        if (e.text.size() != 8)
            r.Fail(v, "led: eight digits are expected (0-9 A-F, blank, '.', '-'), got " +
                          std::to_string(e.text.size()));
        // Letters are upper-cased in place, so "0a" is stored as "0A", the form that LedText
        // produces.
        for (char& c : e.text) {
            c = ascii::ToUpper(c);
            if (!ascii::IsHexDigit(c) && c != ' ' && c != '.' && c != '-')
                r.Fail(v,
                       std::string("led: '") + c + "' is no LED digit (0-9 A-F, blank, '.', '-')");
        }
    } else if (key == "lpt1") {
        e.kind = TestExpectation::Kind::Lpt1;
        // The lpt1 text is kept as written, with no check, and is later compared exactly.
        e.text = r.Text(v, key);
    } else if (OneOf(key, kFlags)) {
        e.kind = TestExpectation::Kind::Flag;
        e.reg = key;
        // A flag takes 0 or 1, or true or false.
        e.value = static_cast<std::uint16_t>(r.Number(v, key, 1));
    } else if (OneOf(key, kBytes)) {
        e.reg = key;
        e.value = static_cast<std::uint16_t>(r.Number(v, key, 0xFF));
    } else if (OneOf(key, kWords)) {
        e.reg = key;
        e.value = static_cast<std::uint16_t>(r.Number(v, key, 0xFFFF));
    } else {
        r.Fail(v, "'" + key +
                      "' cannot be expected (stop, registers, flags S Z AC P CY, "
                      "\"mem[ADDRESS]\", \"word[ADDRESS]\", \"port[N]\", led, lpt1)");
    }
    return e;
}

// index is zero-based, so the third case, if unnamed, is called "case 3".
TestCase ReadCase(const Reader& r, const toml::table& t, std::size_t index) {
    TestCase c;
    c.line = static_cast<int>(t.source().begin.line);
    c.name = "case " + std::to_string(index + 1);
    bool limited = false;
    for (const auto& [key, v] : InFileOrder(t)) {
        if (key == "name") {
            c.name = r.Text(*v, key);
            // An explicit name must not be empty; ParseTestFile checks for duplicates afterwards.
            if (c.name.empty()) r.Fail(*v, "name: a case needs a name");
        } else if (key == "weight") {
            // weight ranges from 0 to 1000000 and defaults to 1.
            c.weight = r.Number(*v, key, 1000000);
        } else if (key == "max_steps") {
            c.maxSteps = r.Number(*v, key, UINT64_MAX);
            limited = true;
        } else if (key == "max_tstates") {
            c.maxTstates = r.Number(*v, key, UINT64_MAX);
        } else if (key == "set" || key == "expect") {
            const auto* table = v->as_table();
            if (!table) r.Fail(*v, key + ": a table is expected ([case." + key + "])");
            for (const auto& [k, value] : InFileOrder(*table)) {
                if (key == "set")
                    c.settings.push_back(ReadSetting(r, k, *value));
                else
                    c.expected.push_back(ReadExpectation(r, k, *value));
            }
        } else {
            r.Fail(*v, "'" + key +
                           "' is no setting of a case (name, weight, max_steps, "
                           "max_tstates, [case.set], [case.expect])");
        }
    }
    // Without max_steps, the limit is DefaultMaxSteps, or no step limit (UINT64_MAX) when
    // max_tstates is given, so that the T-state limit alone ends the run. max_tstates = 0 still
    // counts as given, because the optional has a value.
    if (!limited) c.maxSteps = c.maxTstates ? UINT64_MAX : DefaultMaxSteps;
    return c;
}

} // namespace

TestFile ParseTestFile(std::string_view text, const std::string& path) {
    Reader r(path);
    toml::table root;
    try {
        // toml++ parse errors are rethrown as TestFileError with the line that toml++ reports.
        root = toml::parse(text, path);
    } catch (const toml::parse_error& e) {
        r.Fail(static_cast<int>(e.source().begin.line), std::string(e.description()));
    }
    TestFile file;
    file.path = path;
    // Only the key case is allowed at the top level.
    for (const auto& [key, v] : InFileOrder(root)) {
        if (key != "case")
            r.Fail(*v, "'" + key + "' is not part of a test file (cases are written [[case]])");
        const auto* cases = v->as_array();
        // case written in any other form, such as case = 5 or a single [case] table, is refused.
        if (!cases || !cases->is_array_of_tables()) r.Fail(*v, "case: write each case as [[case]]");
        for (const toml::node& c : *cases)
            file.cases.push_back(ReadCase(r, *c.as_table(), file.cases.size()));
    }
    if (file.cases.empty()) r.Fail(1, "no cases (each case starts with [[case]])");
    // Each pair is compared once; the error points at the later case and names the line of the
    // earlier one.
    for (std::size_t i = 0; i < file.cases.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (file.cases[i].name == file.cases[j].name)
                r.Fail(file.cases[i].line, "a second case named '" + file.cases[i].name +
                                               "' (line " + std::to_string(file.cases[j].line) +
                                               ")");
    return file;
}

TestFile ReadTestFile(const std::string& path) {
    // O_NONBLOCK makes opening a FIFO return at once instead of waiting for a writer; the fstat
    // check then refuses it, along with any other file that is not regular.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw TestFileError(path + ": cannot read: " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw TestFileError(path + ": cannot read: not a regular file");
    }
    std::string text;
    char buffer[65536];
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // An interrupted read is retried; any other error ends the loop and is reported after
        // close.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        // Reading stops as soon as more than 4 MiB is held, so an oversized file is not read to
        // its end; one buffer past the limit is enough to detect it.
        if (text.size() > MaxTestFileBytes) break;
    }
    ::close(fd);
    if (error) throw TestFileError(path + ": cannot read: " + std::strerror(error));
    if (text.size() > MaxTestFileBytes)
        throw TestFileError(path + ": larger than 4 MiB; not a test file");
    return ParseTestFile(text, path);
}

} // namespace grade
