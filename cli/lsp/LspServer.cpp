/*
 * Serves the Language Server Protocol over a MessageChannel on the given descriptors. Serve reads
 * each message, parses it as JSON and passes anything with a string method to Handle, which
 * dispatches by method name. Every didOpen or didChange rebuilds the document's SourceIndex,
 * writes the text to one shared temporary copy, assembles that copy, publishes the assembler's
 * error (if any) as a diagnostic and stores the resulting symbol values. Hover, definition,
 * references, document symbols and completion then answer from the index and those stored values.
 * initialize must come before any other method, and the process reports success only if shutdown
 * was received before exit or end of input.
 */
#include "cli/lsp/LspServer.h"

#include "OrvantaVersion.h"
#include "asm/Assembler.h"
#include "cli/MessageChannel.h"
#include "cli/lsp/SourceIndex.h"
#include "core/Machine.h"
#include "debuginfo/TemporaryFiles.h"
#include "isa/Ascii.h"
#include "isa/Keywords.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <unistd.h>

using nlohmann::json;

namespace cli {

namespace {

// JSON-RPC error codes.
constexpr int ParseError = -32700;
// Sent for framing errors, for messages that are not JSON objects and for requests without a
// method.
constexpr int InvalidRequest = -32600;
constexpr int MethodNotFound = -32601;
constexpr int InvalidParams = -32602;
// Returned to requests that arrive before initialize; notifications sent that early get no answer.
constexpr int ServerNotInitialized = -32002;

// LSP symbol and completion kinds.
constexpr int SymbolFunction = 12, SymbolVariable = 13, SymbolConstant = 14, SymbolMethod = 6;
// LSP completion item kinds used by Completion.
constexpr int ItemKeyword = 14, ItemVariable = 6, ItemConstant = 21, ItemFunction = 3,
              ItemSnippet = 15;

// Thrown by the handlers and caught in Handle, which turns it into an InvalidParams error, but
// only for requests.
struct BadParams {
    std::string what;
};

// ASCII lowercase copy, used for case-insensitive matching of mnemonics and keyword help.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ascii::ToLower(c);
    return out;
}

// file:///a/b%20c.85 -> /a/b c.85; empty for other schemes.
std::string UriToPath(const std::string& uri) {
    constexpr std::string_view scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0) return {};
    std::string path;
    for (std::size_t i = scheme.size(); i < uri.size(); ++i) {
        // A '%' is decoded only when two hex digits follow it; otherwise it is copied as is.
        // Example: "%20" gives 2*16+0 = 32, a blank.
        if (uri[i] == '%' && i + 2 < uri.size() && ascii::IsHexDigit(uri[i + 1]) &&
            ascii::IsHexDigit(uri[i + 2])) {
            path +=
                static_cast<char>(ascii::HexValue(uri[i + 1]) * 16 + ascii::HexValue(uri[i + 2]));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    return path;
}

// A single-line range whose end character is column + length.
json Range(int line, int column, int length) {
    return {{"start", {{"line", line}, {"character", column}}},
            {"end", {{"line", line}, {"character", column + length}}}};
}

json Range(const lsp::Place& p) {
    return Range(p.line, p.column, p.length);
}

// Mnemonics whose first operand is a register, with the registers it takes.
struct RegisterOperands {
    std::string_view mnemonic;
    std::string_view registers; // blank-separated
};
// Looked up by RegistersAfter; the mnemonics are lowercase, so callers lowercase the word first.
constexpr RegisterOperands kRegisterOperands[] = {
    {"mov", "a b c d e h l m"},
    {"mvi", "a b c d e h l m"},
    {"inr", "a b c d e h l m"},
    {"dcr", "a b c d e h l m"},
    {"add", "a b c d e h l m"},
    {"adc", "a b c d e h l m"},
    {"sub", "a b c d e h l m"},
    {"sbb", "a b c d e h l m"},
    {"ana", "a b c d e h l m"},
    {"xra", "a b c d e h l m"},
    {"ora", "a b c d e h l m"},
    {"cmp", "a b c d e h l m"},
    {"lxi", "b d h sp"},
    {"inx", "b d h sp"},
    {"dcx", "b d h sp"},
    {"dad", "b d h sp"},
    {"push", "b d h psw"},
    {"pop", "b d h psw"},
    {"stax", "b d"},
    {"ldax", "b d"},
};

// nullopt when the mnemonic takes no register as its first operand.
std::optional<std::string_view> RegistersAfter(std::string_view mnemonic) {
    const std::string lower = Lower(mnemonic);
    for (const RegisterOperands& r : kRegisterOperands)
        if (r.mnemonic == lower) return r.registers;
    return std::nullopt;
}

// True when the lowercased word is an instruction keyword key.
bool IsMnemonic(std::string_view word) {
    const std::string lower = Lower(word);
    for (const KeywordEntry& e : InstructionKeywords().Entries())
        if (e.key == lower) return true;
    return false;
}

// Hex as the sources write it (a leading 0 before a letter) and decimal.
std::string ValueText(std::uint16_t value) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%XH", value);
    return std::string(ascii::IsLetter(hex[0]) ? "0" : "") + hex + " (" + std::to_string(value) +
           ")";
}

// One per open URI; Update replaces all three fields together.
struct Document {
    std::string text;
    std::unique_ptr<lsp::SourceIndex> index;
    // The symbols of the last assembly: name -> value.
    std::map<std::string, std::uint16_t> values;
};

class LspServer {
public:
    LspServer(int in, int out) : channel_(in, out) {}
    // folder_ is set only after PrepareCopy succeeds, so it also tells whether there is anything
    // to remove and which slots to forget.
    ~LspServer() {
        if (!folder_.empty()) {
            ::unlink(copyPath_.c_str());
            ::rmdir(folder_.c_str());
            TemporaryFiles::Forget(copySlot_);
            TemporaryFiles::Forget(folderSlot_);
        }
    }

    // End of input and exit both return 0 only if shutdown came first, otherwise 1.
    int Serve() {
        for (;;) {
            std::string body, error;
            const MessageChannel::Read read = channel_.Next(body, error);
            if (read == MessageChannel::Read::End) return shutdown_ ? 0 : 1;
            if (read == MessageChannel::Read::Malformed) {
                SendError(nullptr, InvalidRequest, "malformed message: " + error);
                continue;
            }
            // Parsed without exceptions; invalid text yields a discarded value instead.
            json message = json::parse(body, nullptr, false);
            if (message.is_discarded()) {
                SendError(nullptr, ParseError, "the message is no JSON text");
                continue;
            }
            // Objects with an id but neither result nor error get an error; responses and id-less
            // objects are dropped silently; non-objects get an error with a null id.
            if (!message.is_object() || !message.contains("method") ||
                !message["method"].is_string()) {
                // A response to a request of ours (none are sent) or junk.
                if (message.is_object() && message.contains("id") && !message.contains("result") &&
                    !message.contains("error"))
                    SendError(message["id"], InvalidRequest, "a request needs a method");
                else if (!message.is_object())
                    SendError(nullptr, InvalidRequest, "a message must be a JSON object");
                continue;
            }
            // Checked before Handle, so exit ends the server even before initialize.
            if (message["method"] == "exit") return shutdown_ ? 0 : 1;
            Handle(message);
            // A failed write on the channel ends the loop with status 1.
            if (channel_.Broken()) return 1;
        }
    }

private:
    void Handle(const json& message) {
        const std::string method = message["method"];
        // Only messages with an id are requests; notifications never get a reply, not even an
        // error.
        const bool isRequest = message.contains("id");
        const json id = isRequest ? message["id"] : json();
        // Missing params become an empty object, so a handler's .at() throws a json exception,
        // which is reported as InvalidParams.
        const json params = message.value("params", json::object());
        try {
            if (!initialized_ && method != "initialize") {
                if (isRequest) SendError(id, ServerNotInitialized, "initialize comes first");
                return;
            }
            if (method == "initialize") {
                initialized_ = true;
                // "change": 1 announces full-text synchronisation, which the didChange branch
                // relies on when it takes the last change's text.
                Reply(id,
                      {{"capabilities",
                        {{"textDocumentSync", {{"openClose", true}, {"change", 1}}},
                         {"hoverProvider", true},
                         {"definitionProvider", true},
                         {"referencesProvider", true},
                         {"documentSymbolProvider", true},
                         {"completionProvider", {{"triggerCharacters", {" ", ","}}}}}},
                       {"serverInfo", {{"name", "orvanta-cli"}, {"version", ORVANTA_VERSION}}}});
            } else if (method == "shutdown") {
                shutdown_ = true;
                Reply(id, nullptr);
            } else if (method == "textDocument/didOpen") {
                const json& doc = params.at("textDocument");
                Update(doc.at("uri").get<std::string>(), doc.at("text").get<std::string>());
            } else if (method == "textDocument/didChange") {
                const json& changes = params.at("contentChanges");
                if (!changes.is_array() || changes.empty()) throw BadParams{"no contentChanges"};
                // Full synchronisation: the last change holds the whole text.
                Update(params.at("textDocument").at("uri").get<std::string>(),
                       changes.back().at("text").get<std::string>());
            } else if (method == "textDocument/didClose") {
                const std::string uri = params.at("textDocument").at("uri");
                // Erasing an unknown URI is harmless; the empty array clears any diagnostics the
                // client still shows.
                documents_.erase(uri);
                channel_.Send({{"jsonrpc", "2.0"},
                               {"method", "textDocument/publishDiagnostics"},
                               {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
            } else if (method == "textDocument/hover") {
                Reply(id, Hover(params));
            } else if (method == "textDocument/definition") {
                Reply(id, Definition(params));
            } else if (method == "textDocument/references") {
                Reply(id, References(params));
            } else if (method == "textDocument/documentSymbol") {
                Reply(id, Symbols(params));
            } else if (method == "textDocument/completion") {
                Reply(id, Completion(params));
            } else if (isRequest) {
                SendError(id, MethodNotFound, "unknown method " + method);
            }
            // Notifications the server does not know are ignored, as the
            // protocol asks ($/cancelRequest, initialized, ...).
        } catch (const BadParams& e) {
            if (isRequest) SendError(id, InvalidParams, e.what);
        } catch (const json::exception& e) {
            if (isRequest) SendError(id, InvalidParams, std::string("invalid params: ") + e.what());
        }
    }

    void Reply(const json& id, json result) {
        channel_.Send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
    }
    void SendError(const json& id, int code, const std::string& text) {
        channel_.Send(
            {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", text}}}});
    }

    // Queries on a URI that is not open end in an InvalidParams error through BadParams.
    Document& Doc(const json& params) {
        const std::string uri = params.at("textDocument").at("uri");
        const auto it = documents_.find(uri);
        if (it == documents_.end()) throw BadParams{"the document is not open: " + uri};
        return it->second;
    }

    static std::pair<int, int> Position(const json& params) {
        const json& p = params.at("position");
        return {p.at("line").get<int>(), p.at("character").get<int>()};
    }

    // ---- diagnostics --------------------------------------------------------

    // The assembler reads files: the editor's text goes to a private copy,
    // whose INCLUDEs are still found beside the real file.
    bool PrepareCopy() {
        // The folder is made once; every document then shares the same copy path, overwritten on
        // each Update.
        if (!folder_.empty()) return true;
        const char* tmp = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvanta-lsp-XXXXXX";
        // Held from mkdtemp until both paths are registered with TemporaryFiles.
        TemporaryFiles::SignalsHeld held;
        // mkdtemp fills in the XXXXXX in place; on failure errno stays set for Update's warning
        // text.
        if (!::mkdtemp(pattern.data())) return false;
        folder_ = pattern;
        copyPath_ = folder_ + "/source.85";
        // The folder is registered with the extra true flag and the file without it; the slots are
        // kept for Forget in the destructor.
        folderSlot_ = TemporaryFiles::Remember(folder_, true);
        copySlot_ = TemporaryFiles::Remember(copyPath_);
        return true;
    }

    // Diagnostics are published on every update, so an empty array clears an error the previous
    // text had.
    void Update(const std::string& uri, std::string text) {
        Document& doc = documents_[uri];
        doc.text = std::move(text);
        doc.index = std::make_unique<lsp::SourceIndex>(doc.text);
        doc.values.clear();
        json diagnostics = json::array();
        // Without a temporary folder nothing is assembled; a warning (severity 2) at 0:0 says why,
        // and values stays empty.
        if (!PrepareCopy()) {
            diagnostics.push_back(
                {{"range", Range(0, 0, 0)},
                 {"severity", 2},
                 {"source", "orvanta"},
                 {"message",
                  std::string("cannot assemble: no temporary folder: ") + std::strerror(errno)}});
        } else if (const auto error = Assemble(uri, doc)) {
            diagnostics.push_back(*error);
        }
        channel_.Send({{"jsonrpc", "2.0"},
                       {"method", "textDocument/publishDiagnostics"},
                       {"params", {{"uri", uri}, {"diagnostics", diagnostics}}}});
    }

    // Returns the error diagnostic, or nullopt when the assembly succeeds or the copy cannot be
    // opened.
    std::optional<json> Assemble(const std::string& uri, Document& doc) {
        {
            const int fd =
                ::open(copyPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            // If the copy cannot be opened there is no diagnostic and no symbol values.
            if (fd < 0) return std::nullopt;
            std::size_t done = 0;
            while (done < doc.text.size()) {
                // Loops over partial writes; a write returning zero or less ends the loop with
                // whatever was written so far.
                const ssize_t n = ::write(fd, doc.text.data() + done, doc.text.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            ::close(fd);
        }
        // A fresh Machine for each assembly, so no state carries over from earlier texts.
        auto machine = std::make_unique<Machine>();
        Assembler assembler(*machine);
        assembler.SetDebugOutput(false);
        const std::string path = UriToPath(uri);
        const auto slash = path.rfind('/');
        // The include folder is the real file's directory with its trailing slash, so INCLUDEs
        // resolve beside it and not in the temporary folder.
        if (slash != std::string::npos) assembler.SetIncludeFolder(path.substr(0, slash + 1));
        std::optional<json> result;
        try {
            // Errors arrive as a thrown Diagnostic; the symbols are read in both cases below.
            assembler.Assemble(copyPath_);
        } catch (const Diagnostic& e) {
            result = ErrorDiagnostic(e, *doc.index);
        }
        const SymbolTable& symbols = assembler.Symbols();
        // emplace keeps the first value when a name appears twice.
        for (int i = 0; i < symbols.Count(); ++i)
            doc.values.emplace(symbols.Name(i), symbols.Value(i));
        return result;
    }

    // The error at its place; the range covers the word there.
    static json ErrorDiagnostic(const Diagnostic& e, const lsp::SourceIndex& index) {
        std::string message = e.GetMessage();
        // The assembler counts from 1 and LSP from 0; zero or negative values become 0.
        int line = e.GetLine() > 0 ? e.GetLine() - 1 : 0;
        int column = e.GetColumn() > 0 ? e.GetColumn() - 1 : 0;
        // A line past the end of the text is clamped to the last line.
        if (line >= static_cast<int>(index.Lines().size()))
            line = static_cast<int>(index.Lines().size()) - 1;
        // The place is the range: the "Line - %d Column - %d " context goes.
        if (e.GetLine() >= 0) {
            const std::string context = "Line - " + std::to_string(e.GetLine()) + " Column - " +
                                        std::to_string(e.GetColumn()) + " ";
            if (message.compare(0, context.size(), context) == 0) message.erase(0, context.size());
        }
        const std::string& text = index.Lines()[static_cast<std::size_t>(line)];
        // The column is clamped to the end of the line.
        if (column > static_cast<int>(text.size())) column = static_cast<int>(text.size());
        int length = 1;
        // The range covers a whole word only when one starts exactly at the column; otherwise it
        // is one character, clamped below so it ends at the line end (zero at its end).
        if (const lsp::Word* w = index.WordAt(line, column); w && w->place.column == column)
            length = w->place.length;
        if (column + length > static_cast<int>(text.size()))
            length = static_cast<int>(text.size()) - column;
        return {{"range", Range(line, column, length)},
                {"severity", 1},
                {"code", e.GetCode()},
                {"source", "orvanta"},
                {"message", message}};
    }

    // ---- queries ------------------------------------------------------------

    json Hover(const json& params) {
        // Returns null when there is no word at the position or nothing is known about it.
        Document& doc = Doc(params);
        const auto [line, column] = Position(params);
        const lsp::Word* w = doc.index->WordAt(line, column);
        if (!w) return nullptr;
        std::string text;
        const std::string lower = Lower(w->text);
        // A word is read as a keyword when it is the first on its line, or the second one and
        // neither defined in the index nor a known symbol (as after a label).
        const bool keywordPlace =
            w->indexOnLine == 0 ||
            (w->indexOnLine == 1 && !doc.index->Find(lower) && !doc.values.count(w->text));
        // Words starting with '.' are also tried as keywords wherever they are.
        if (keywordPlace || w->text[0] == '.') {
            if (const auto help = KeywordHelpText(lower); help && !help->empty())
                text = std::string(*help);
        }
        // Otherwise: an assembled symbol's value, then a macro name, then keyword help at any
        // position.
        if (text.empty()) {
            const auto value = doc.values.find(w->text);
            if (value != doc.values.end()) {
                const lsp::Definition* d = doc.index->Find(w->text);
                // A symbol with a value but no definition in this text's index is called just
                // "symbol".
                const char* kind = !d                                         ? "symbol"
                                   : d->kind == lsp::DefinitionKind::Label    ? "label"
                                   : d->kind == lsp::DefinitionKind::Variable ? "SET symbol"
                                                                              : "constant";
                text = std::string(kind) + " " + w->text + " = " + ValueText(value->second);
            } else if (const lsp::Definition* d = doc.index->Find(w->text);
                       d && d->kind == lsp::DefinitionKind::Macro) {
                text = "macro " + w->text;
            } else if (const auto help = KeywordHelpText(lower); help && !help->empty()) {
                text = std::string(*help);
            }
        }
        if (text.empty()) return nullptr;
        return {{"contents", {{"kind", "plaintext"}, {"value", text}}}, {"range", Range(w->place)}};
    }

    // Definitions are looked up only in this document's index, and the result always points at the
    // same URI.
    json Definition(const json& params) {
        Document& doc = Doc(params);
        const auto [line, column] = Position(params);
        const lsp::Word* w = doc.index->WordAt(line, column);
        if (!w) return nullptr;
        const lsp::Definition* d = doc.index->Find(w->text);
        if (!d) return nullptr;
        return {{"uri", params.at("textDocument").at("uri")}, {"range", Range(d->place)}};
    }

    json References(const json& params) {
        Document& doc = Doc(params);
        const auto [line, column] = Position(params);
        const lsp::Word* w = doc.index->WordAt(line, column);
        json out = json::array();
        // A word not defined in the index has no references here, even if the assembler knows it.
        if (!w || !doc.index->Find(w->text)) return out;
        bool withDeclaration = true;
        // includeDeclaration defaults to true; when false, the occurrence at the definition's line
        // and column is skipped.
        if (params.contains("context"))
            withDeclaration = params["context"].value("includeDeclaration", true);
        const lsp::Place def = doc.index->Find(w->text)->place;
        for (const lsp::Place& p : doc.index->Occurrences(w->text)) {
            if (!withDeclaration && p.line == def.line && p.column == def.column) continue;
            out.push_back({{"uri", params.at("textDocument").at("uri")}, {"range", Range(p)}});
        }
        return out;
    }

    // Labels, and any kind not listed below, are reported as functions; the range is the whole
    // definition line and the selection range the name.
    json Symbols(const json& params) {
        Document& doc = Doc(params);
        json out = json::array();
        for (const lsp::Definition& d : doc.index->Definitions()) {
            int kind = SymbolFunction;
            if (d.kind == lsp::DefinitionKind::Constant) kind = SymbolConstant;
            if (d.kind == lsp::DefinitionKind::Variable) kind = SymbolVariable;
            if (d.kind == lsp::DefinitionKind::Macro) kind = SymbolMethod;
            json symbol = {
                {"name", d.name},
                {"kind", kind},
                {"range",
                 Range(d.place.line, 0,
                       static_cast<int>(
                           doc.index->Lines()[static_cast<std::size_t>(d.place.line)].size()))},
                {"selectionRange", Range(d.place)}};
            // Only symbols from the last assembly carry a value as detail.
            if (const auto v = doc.values.find(d.name); v != doc.values.end())
                symbol["detail"] = ValueText(v->second);
            out.push_back(std::move(symbol));
        }
        return out;
    }

    // Completion after no words, after a register-taking mnemonic, or after a known mnemonic or
    // directive; anything else gets an empty list.
    json Completion(const json& params) {
        Document& doc = Doc(params);
        const auto [line, column] = Position(params);
        json items = json::array();
        // Out-of-range lines and carets past the start of a comment give an empty list.
        if (line < 0 || line >= static_cast<int>(doc.index->Lines().size())) return items;
        if (column > doc.index->CommentStart(line)) return items;
        // The words before the caret (the one being typed excluded), with
        // a leading label left out.
        std::vector<const lsp::Word*> before;
        bool afterComma = false;
        const std::string& text = doc.index->Lines()[static_cast<std::size_t>(line)];
        for (const lsp::Word* w : doc.index->WordsOfLine(line))
            if (w->place.column + w->place.length < column) before.push_back(w);
        if (!before.empty()) {
            const lsp::Word* first = before.front();
            std::size_t after = static_cast<std::size_t>(first->place.column + first->place.length);
            while (after < text.size() && ascii::IsBlank(text[after]))
                ++after;
            // A first word followed by blanks and ':' is a label and is dropped, so the mnemonic
            // after it counts as first.
            if (after < text.size() && text[after] == ':') before.erase(before.begin());
        }
        // Any comma before the caret on the line marks the operand as a later one.
        for (int i = 0; i < column && i < static_cast<int>(text.size()); ++i)
            if (text[static_cast<std::size_t>(i)] == ',') afterComma = true;
        auto add = [&items](std::string label, int kind, std::string detail) {
            items.push_back(
                {{"label", std::move(label)}, {"kind", kind}, {"detail", std::move(detail)}});
        };
        // At the start of a statement: every instruction, every directive and the macros of this
        // text.
        if (before.empty()) {
            for (const KeywordEntry& e : InstructionKeywords().Entries())
                add(std::string(e.key), ItemKeyword, std::string(e.help));
            for (const KeywordEntry& e : DirectiveKeywords().Entries())
                add(std::string(e.key), ItemKeyword, std::string(e.help));
            for (const lsp::Definition& d : doc.index->Definitions())
                if (d.kind == lsp::DefinitionKind::Macro) add(d.name, ItemSnippet, "macro");
            return items;
        }
        const std::string mnemonic = before.front()->text;
        // Registers are offered for the first operand, and after the comma only for mov. For mvi
        // or lxi after the comma this block is skipped and the symbol list below follows.
        if (const auto regs = RegistersAfter(mnemonic);
            regs && (!afterComma || Lower(mnemonic) == "mov")) {
            std::size_t start = 0;
            while (start < regs->size()) {
                std::size_t end = regs->find(' ', start);
                if (end == std::string_view::npos) end = regs->size();
                add(std::string(regs->substr(start, end - start)), ItemVariable, "register");
                start = end + 1;
            }
            if (Lower(mnemonic) != "mvi" && Lower(mnemonic) != "lxi") return items;
            if (!afterComma) return items;
        }
        // A first word that is no mnemonic, register-taking mnemonic, dotted word or directive
        // gets no completion.
        if (!IsMnemonic(mnemonic) && !RegistersAfter(mnemonic) && mnemonic[0] != '.' &&
            FindDirective(mnemonic, false) == DirectiveId::None)
            return items;
        // Macros are skipped; labels get the function kind, every other definition, SET symbols
        // included, the constant kind and detail.
        for (const lsp::Definition& d : doc.index->Definitions()) {
            if (d.kind == lsp::DefinitionKind::Macro) continue;
            std::string detail = d.kind == lsp::DefinitionKind::Label ? "label" : "constant";
            if (const auto v = doc.values.find(d.name); v != doc.values.end())
                detail += " = " + ValueText(v->second);
            add(d.name, d.kind == lsp::DefinitionKind::Label ? ItemFunction : ItemConstant,
                std::move(detail));
        }
        return items;
    }

    MessageChannel channel_;
    bool initialized_ = false;
    bool shutdown_ = false;
    // Keyed by the URI exactly as the client sent it.
    std::map<std::string, Document> documents_;
    // Both empty until PrepareCopy succeeds.
    std::string folder_, copyPath_;
    // -1 until registered with TemporaryFiles.
    int folderSlot_ = -1, copySlot_ = -1;
};

} // namespace

// Runs one server on the given descriptors and returns Serve's status.
int ServeLsp(int in, int out) {
    // A client that goes away makes writes fail; that ends the server, a
    // signal must not.
    std::signal(SIGPIPE, SIG_IGN);
    LspServer server(in, out);
    return server.Serve();
}

// "--stdio" is accepted and ignored; help prints usage and returns 0; the first other argument
// returns 2 before serving. With no other arguments it serves descriptors 0 and 1.
int LspCommand(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        if (a == "--stdio") continue; // what most clients pass
        if (a == "-h" || a == "--help") {
            std::fputs("usage: orvanta-cli lsp [--stdio]\n\n"
                       "Serves the Language Server Protocol on standard input and output:\n"
                       "the assembler's errors as diagnostics, hover help, definitions,\n"
                       "references, document symbols and completion for 8085 sources.\n",
                       stdout);
            return 0;
        }
        std::fprintf(stderr,
                     "orvanta-cli: lsp: unknown option '%s'\n(see orvanta-cli lsp --help)\n",
                     a.c_str());
        return 2;
    }
    return ServeLsp(0, 1);
}

} // namespace cli
