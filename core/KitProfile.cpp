// Kit profiles: JSON naming each chip's ports and the wires of its pins.

#include "core/Kit.h"
#include "core/LedSegments.h"
#include "diag/Diagnostic.h"

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace {

using Json = nlohmann::json;

// The built-in "teaching" profile, parsed by ParseKitProfile like any file, so it gets the same
// checks and the same key lines in its diagnostics; ports use the "40h" form that Reader::Number
// accepts.
const char* const kTeaching = R"({
  "clock": 3072000,
  "8255": {"base": "40h", "portA": "leds", "portB": "switches", "portCUpper": "upperLeds"},
  "8253": {"base": "10h", "clock": 1536000, "gate": true,
           "out0": "beeper", "out1": "rst7.5", "out2": "led"},
  "8279": {"data": "18h", "command": "19h", "irq": "rst5.5", "segments": "abcdefgp"},
  "8155": {"base": "20h", "clock": 3072000, "timerOut": "trap"}
}
)";

// The line of every key, by its path ("/8253/out1"), found by a scan of the
// text (which the parser has accepted, so the scan can be simple).
std::map<std::string, int> KeyLines(const std::string& text) {
    std::map<std::string, int> lines;
    std::vector<std::string> path; // the keys of the open objects
    std::vector<bool> inObject;    // per open container
    std::vector<int> index;        // per open array: the element's index
    // The last key read; it becomes the path segment when the value after it opens an object or
    // array.
    std::string pendingKey;
    // True right after '{', or after a comma inside an object, so the next string is taken as a
    // key and not as a value.
    bool expectKey = false;
    int line = 1;
    auto current = [&](const std::string& last) {
        std::string p;
        for (const std::string& k : path)
            p += "/" + k;
        return p + "/" + last;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
        } else if (c == '"') {
            std::string s;
            // Collects the string up to its closing quote; a backslash makes the next character
            // part of the string, so an escaped quote does not end it.
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                s += text[i];
            }
            if (expectKey) {
                pendingKey = s;
                // emplace keeps the first line when the same path appears twice.
                lines.emplace(current(s), line);
                expectKey = false;
            }
        } else if (c == '{' || c == '[') {
            // The new container's segment is the key that opened it in an object, or the element's
            // index in an array; the outermost container gets none, which the pop below removes
            // again, so paths start at the root's keys.
            path.push_back(inObject.empty()  ? std::string()
                           : inObject.back() ? pendingKey
                                             : std::to_string(index.back()));
            if (inObject.empty()) path.pop_back();
            inObject.push_back(c == '{');
            index.push_back(0);
            expectKey = c == '{';
        } else if (c == '}' || c == ']') {
            inObject.pop_back();
            index.pop_back();
            // The outermost container pushed no segment, so closing it pops none.
            if (!path.empty() && !inObject.empty()) path.pop_back();
        } else if (c == ',') {
            // A comma moves an array to its next index, and in an object makes the next string a
            // key.
            if (!inObject.empty()) {
                ++index.back();
                expectKey = inObject.back();
            }
        }
    }
    return lines;
}

// Turns every profile error into a Diagnostic "source:line: message", with the line taken from
// KeyLines; source is held by reference, so the caller's string must outlive the Reader.
struct Reader {
    const std::string& source;
    std::map<std::string, int> lines;

    [[noreturn]] void Fail(const std::string& path, const std::string& what) const {
        int line = 1;
        // The line of the offending key, else of the nearest enclosing one.
        for (std::string p = path; !p.empty(); p = p.substr(0, p.rfind('/'))) {
            if (auto it = lines.find(p); it != lines.end()) {
                line = it->second;
                break;
            }
        }
        throw Diagnostic(Diagnostic::KindError, 0,
                         source + ":" + std::to_string(line) + ": " + what);
    }

    // Reads a count or address from a JSON unsigned number, a non-negative integer or a string;
    // anything else (floats, negatives, booleans) or a value above max fails.
    std::uint64_t Number(const Json& v, const std::string& path, const std::string& what,
                         std::uint64_t max) const {
        std::uint64_t n = 0;
        bool ok = false;
        if (v.is_number_unsigned()) {
            n = v.get<std::uint64_t>();
            ok = true;
        } else if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
            n = static_cast<std::uint64_t>(v.get<std::int64_t>());
            ok = true;
        } else if (v.is_string()) {
            // "40h", "0x40" or decimal.
            std::string s = v.get<std::string>();
            // A "0x" prefix or an "h" suffix makes the rest hexadecimal, else it is decimal: "40h"
            // and "0x40" both give 64, "40" gives 40; a lone "h" stays decimal and fails on its
            // letter.
            int radix = 10;
            if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
                s = s.substr(2);
                radix = 16;
            } else if (s.size() > 1 && (s.back() == 'h' || s.back() == 'H')) {
                s.pop_back();
                radix = 16;
            }
            // At most 16 digits: 16 hexadecimal digits fill 64 bits and 16 decimal ones stay below
            // 2^64, so n cannot overflow.
            ok = !s.empty() && s.size() <= 16;
            for (char c : s) {
                // A character that is no digit maps to 99, above any radix, so it always fails.
                const int d = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : 99;
                if (d >= radix) ok = false;
                // Once a digit fails, n stops growing; the error quotes the JSON value as written.
                if (ok) n = n * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
            }
        }
        if (!ok || n > max)
            Fail(path,
                 what + " must be a number from 0 to " + std::to_string(max) + ", not " + v.dump());
        return n;
    }

    // Returns the wire whose KitWireName equals v; any other value, a non-string included, fails
    // with the allowed names in list order, such as "none", "leds", "upperLeds", "switches" for a
    // port.
    KitWire Wire(const Json& v, const std::string& path,
                 std::initializer_list<KitWire> allowed) const {
        std::string names;
        for (KitWire w : allowed) {
            if (v.is_string() && v.get<std::string>() == KitWireName(w)) return w;
            names += std::string(names.empty() ? "" : ", ") + "\"" + KitWireName(w) + "\"";
        }
        Fail(path, "a wire must be one of " + names + ", not " + v.dump());
    }

    // Callers check that key exists first, so at does not throw here; a non-object fails at the
    // chip key's line.
    const Json& Object(const Json& root, const std::string& key) const {
        const Json& v = root.at(key);
        if (!v.is_object()) Fail("/" + key, "\"" + key + "\" must be an object");
        return v;
    }

    // Rejects any key outside keys, pointing the error at the unknown key's own line and listing
    // the accepted ones.
    void OnlyKeys(const Json& obj, const std::string& path,
                  std::initializer_list<const char*> keys) const {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            bool known = false;
            std::string list;
            for (const char* k : keys) {
                known = known || it.key() == k;
                list += std::string(list.empty() ? "" : ", ") + k;
            }
            if (!known)
                Fail(path + "/" + it.key(), "unknown key \"" + it.key() + "\" (" + list + ")");
        }
    }
};

// The wires each kind of pin may name: ports of the 8255 and 8155, counter and timer outputs, and
// the 8279's interrupt line; each list starts with None, so "none" is always accepted.
constexpr std::initializer_list<KitWire> kPortWires = {KitWire::None, KitWire::Leds,
                                                       KitWire::UpperLeds, KitWire::Switches};
constexpr std::initializer_list<KitWire> kOutWires = {
    KitWire::None,  KitWire::Beeper, KitWire::TimerLed, KitWire::Trap,
    KitWire::Rst75, KitWire::Rst65,  KitWire::Rst55};
constexpr std::initializer_list<KitWire> kIrqWires = {KitWire::None, KitWire::Trap, KitWire::Rst75,
                                                      KitWire::Rst65, KitWire::Rst55};

} // namespace

// These names are the profile's spelling: Reader::Wire compares the JSON string against them, so
// renaming one changes which profiles parse. Any wire not listed, None among them, is "none".
const char* KitWireName(KitWire wire) {
    switch (wire) {
    case KitWire::Leds:
        return "leds";
    case KitWire::UpperLeds:
        return "upperLeds";
    case KitWire::Switches:
        return "switches";
    case KitWire::Beeper:
        return "beeper";
    case KitWire::TimerLed:
        return "led";
    case KitWire::Trap:
        return "trap";
    case KitWire::Rst75:
        return "rst7.5";
    case KitWire::Rst65:
        return "rst6.5";
    case KitWire::Rst55:
        return "rst5.5";
    default:
        return "none";
    }
}

// Built once on the first call and returned by reference, so the reference stays valid for the
// rest of the program.
const std::string& TeachingProfileText() {
    static const std::string text = kTeaching;
    return text;
}

// Parses text and fills profile.layout chip by chip; any problem throws a Diagnostic naming source
// and the line of the key at fault. A chip absent from the root keeps what the default KitLayout
// holds.
KitProfile ParseKitProfile(const std::string& source, const std::string& text) {
    Json root;
    try {
        root = Json::parse(text);
    } catch (const Json::parse_error& e) {
        // The parser counts bytes; the message is about the line they end on.
        int line = 1;
        for (std::size_t i = 0; i + 1 < e.byte && i < text.size(); ++i)
            line += text[i] == '\n';
        std::string what = e.what();
        // Drops the library's own prefix and position, up to the ": " after "parse error", keeping
        // only the message text.
        if (auto at = what.find(": ", what.find("parse error")); at != std::string::npos)
            what = what.substr(at + 2);
        throw Diagnostic(Diagnostic::KindError, 0,
                         source + ":" + std::to_string(line) + ": " + what);
    }
    // KeyLines runs only on text the parser has accepted.
    Reader r{source, KeyLines(text)};
    if (!root.is_object()) r.Fail("", "a kit profile is a JSON object");
    r.OnlyKeys(root, "", {"clock", "8255", "8253", "8279", "8155"});

    KitProfile profile;
    profile.name = source;
    profile.text = text;
    KitLayout& k = profile.layout;
    // Records every port a chip takes, so two chips, or an 8279's data and command, cannot share
    // one: a second claim on 0x41 fails with "port 41h is already the 8255's".
    std::map<std::uint8_t, std::string> used; // port -> chip, for overlaps
    auto takePort = [&](std::uint64_t port, const std::string& chip, const std::string& path) {
        const auto p = static_cast<std::uint8_t>(port);
        if (auto it = used.find(p); it != used.end()) {
            std::ostringstream hex;
            hex << std::uppercase << std::hex << port;
            r.Fail(path, "port " + hex.str() + "h is already the " + it->second + "'s");
        }
        used[p] = chip;
    };
    auto base = [&](const Json& obj, const std::string& chip, const char* key, int ports) {
        const std::string path = "/" + chip + "/" + key;
        if (!obj.contains(key)) r.Fail("/" + chip, "the " + chip + " needs \"" + key + "\"");
        // The largest base is 256 - ports, which keeps the whole range below 256 so the uint8
        // casts cannot wrap: a 4-port chip may start at 252 (FCh), taking FCh to FFh; the 8155
        // with 6 ports at 250 at most.
        const std::uint64_t b = r.Number(obj.at(key), path, "\"" + std::string(key) + "\"",
                                         static_cast<std::uint64_t>(256 - ports));
        for (int i = 0; i < ports; ++i)
            takePort(b + static_cast<std::uint64_t>(i), chip, path);
        return static_cast<std::uint8_t>(b);
    };
    auto wire = [&](const Json& obj, const std::string& chip, const std::string& key,
                    std::initializer_list<KitWire> allowed) {
        // A pin key that is missing leaves that pin unwired.
        if (!obj.contains(key)) return KitWire::None;
        return r.Wire(obj.at(key), "/" + chip + "/" + key, allowed);
    };
    auto clock = [&](const Json& obj, const std::string& path, const char* what) {
        // Clocks run from 1 Hz to 100 MHz: Number rejects values above, this lambda rejects 0.
        const std::uint64_t hz = r.Number(obj, path, what, 100000000);
        if (hz == 0) r.Fail(path, std::string(what) + " must not be 0");
        return hz;
    };

    // Read before any chip, because the 8253 and 8155 fall back on cpuHz; without "clock", cpuHz
    // keeps the default KitLayout's value.
    if (root.contains("clock")) k.cpuHz = clock(root.at("clock"), "/clock", "\"clock\"");
    if (root.contains("8255")) {
        const Json& o = r.Object(root, "8255");
        r.OnlyKeys(o, "/8255", {"base", "portA", "portB", "portCUpper", "portCLower"});
        k.ppi.present = true;
        k.ppi.base = base(o, "8255", "base", 4);
        k.ppi.portA = wire(o, "8255", "portA", kPortWires);
        k.ppi.portB = wire(o, "8255", "portB", kPortWires);
        k.ppi.portCUpper = wire(o, "8255", "portCUpper", kPortWires);
        k.ppi.portCLower = wire(o, "8255", "portCLower", kPortWires);
    }
    if (root.contains("8253")) {
        const Json& o = r.Object(root, "8253");
        r.OnlyKeys(o, "/8253", {"base", "clock", "gate", "out0", "out1", "out2"});
        k.pit.present = true;
        k.pit.base = base(o, "8253", "base", 4);
        for (int i = 0; i < 3; ++i) {
            // Each counter defaults to half the CPU clock, e.g. 1536000 Hz for a "clock" of
            // 3072000.
            k.pit.clockHz[i] = k.cpuHz / 2;
            if (o.contains("clock")) {
                const Json& c = o.at("clock");
                // An array must hold exactly three clocks, one per counter; a single number serves
                // all three.
                if (c.is_array() && c.size() != 3)
                    r.Fail("/8253/clock", "\"clock\" is one number or three");
                k.pit.clockHz[i] = clock(c.is_array() ? c.at(static_cast<std::size_t>(i)) : c,
                                         "/8253/clock", "\"clock\"");
            }
            if (o.contains("gate")) {
                const Json& g = o.at("gate");
                // A three-element array gives each counter its own gate; any other array is not a
                // boolean and fails.
                const Json& one =
                    g.is_array() && g.size() == 3 ? g.at(static_cast<std::size_t>(i)) : g;
                if (!one.is_boolean())
                    r.Fail("/8253/gate", "\"gate\" is true, false or three of them");
                k.pit.gate[i] = one.get<bool>();
            }
            // Counter i's output is read from the key "out0", "out1" or "out2".
            k.pit.out[i] = wire(o, "8253", "out" + std::to_string(i), kOutWires);
        }
    }
    if (root.contains("8279")) {
        const Json& o = r.Object(root, "8279");
        r.OnlyKeys(o, "/8279", {"data", "command", "irq", "segments"});
        k.kdc.present = true;
        k.kdc.data = base(o, "8279", "data", 1);
        k.kdc.command = base(o, "8279", "command", 1);
        k.kdc.irq = wire(o, "8279", "irq", kIrqWires);
        std::string order = "abcdefgp";
        if (o.contains("segments")) {
            const Json& s = o.at("segments");
            // A non-string becomes "" and so fails the check below.
            order = s.is_string() ? s.get<std::string>() : "";
            std::string sorted = order;
            std::sort(sorted.begin(), sorted.end());
            // Sorting a valid order yields "abcdefgp", so exactly the permutations of those eight
            // letters pass.
            if (sorted != "abcdefgp")
                r.Fail("/8279/segments", "\"segments\" names the segments a-g and p (the point) "
                                         "from bit 0 up, each once, as in \"abcdefgp\"");
        }
        // order[bit] names the segment driven by that bit; with the default "abcdefgp" bit 0 is A
        // and bit 7 is Dp. After the check, only 'p' reaches the default branch.
        for (int bit = 0; bit < 8; ++bit) {
            switch (order[static_cast<std::size_t>(bit)]) {
            case 'a':
                k.kdc.segment[bit] = Segment::A;
                break;
            case 'b':
                k.kdc.segment[bit] = Segment::B;
                break;
            case 'c':
                k.kdc.segment[bit] = Segment::C;
                break;
            case 'd':
                k.kdc.segment[bit] = Segment::D;
                break;
            case 'e':
                k.kdc.segment[bit] = Segment::E;
                break;
            case 'f':
                k.kdc.segment[bit] = Segment::F;
                break;
            case 'g':
                k.kdc.segment[bit] = Segment::G;
                break;
            default:
                k.kdc.segment[bit] = Segment::Dp;
                break;
            }
        }
    }
    if (root.contains("8155")) {
        const Json& o = r.Object(root, "8155");
        r.OnlyKeys(o, "/8155", {"base", "clock", "timerOut", "portA", "portB", "portC", "ram"});
        k.riot.present = true;
        // The 8155 claims six consecutive ports from its base.
        k.riot.base = base(o, "8155", "base", 6);
        k.riot.timerHz =
            o.contains("clock") ? clock(o.at("clock"), "/8155/clock", "\"clock\"") : k.cpuHz;
        k.riot.timerOut = wire(o, "8155", "timerOut", kOutWires);
        k.riot.portA = wire(o, "8155", "portA", kPortWires);
        k.riot.portB = wire(o, "8155", "portB", kPortWires);
        k.riot.portC = wire(o, "8155", "portC", kPortWires);
        if (o.contains("ram")) {
            // Capped at 0xFF00, so the cast to 16 bits keeps the value.
            const std::uint64_t at = r.Number(o.at("ram"), "/8155/ram", "\"ram\"", 0xFF00);
            k.riot.ram = static_cast<std::uint16_t>(at);
        }
    }
    return profile;
}

KitProfile LoadKitProfile(const std::string& nameOrPath) {
    // "none" gives a default-constructed profile; no text is parsed.
    if (nameOrPath == "none") return KitProfile{};
    // Both names are checked before any file is opened, so a file called "none" or "teaching"
    // needs a path such as ./none.
    if (nameOrPath == "teaching") {
        KitProfile p = ParseKitProfile("teaching", TeachingProfileText());
        p.name = "teaching";
        return p;
    }
    std::ifstream in(nameOrPath, std::ios::binary);
    if (!in)
        throw Diagnostic(Diagnostic::KindError, 0,
                         nameOrPath + ": no such kit profile (\"none\", \"teaching\" or a file)");
    std::ostringstream text;
    text << in.rdbuf();
    // bad() catches a read error; an empty file reaches the parser and fails there instead.
    if (in.bad()) throw Diagnostic(Diagnostic::KindError, 0, nameOrPath + ": cannot be read");
    return ParseKitProfile(nameOrPath, text.str());
}
