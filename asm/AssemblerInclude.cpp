// INCLUDE: the lines of another source file, queued ahead of the next line.
#include "asm/Assembler.h"

#include "asm/SourceScan.h"

#include <filesystem>

using namespace sourcescan;

// INCLUDE "file": its lines come next, found beside the file that names it.
void Assembler::Include() {
    // Exactly one operand is taken as the name; none or several leave it empty and raise. Outer
    // quotes, or <> brackets, are stripped only when the closing character matches, so <defs.asm>
    // becomes defs.asm.
    std::vector<std::string> operands = SplitOperands(scan_);
    std::string name = operands.size() == 1 ? operands[0] : std::string();
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'' || name.front() == '<') &&
        name.back() == (name.front() == '<' ? '>' : name.front()))
        name = name.substr(1, name.size() - 2);
    if (name.empty()) {
        PointAtOperand();
        Throw(KindError, ErrCode::SyntaxError, "Syntax Error: INCLUDE needs a file name");
    }
    namespace fs = std::filesystem;
    fs::path path(name);
    const int parent = current_line_.file;
    // A relative name resolves against includeFolder_ when the including file is file 0 and the
    // folder is set. Otherwise it resolves against the including file's own folder.
    if (path.is_relative())
        path = (parent == 0 && !includeFolder_.empty()
                    ? fs::path(includeFolder_)
                    : fs::path(files_[static_cast<std::size_t>(parent)].path).parent_path()) /
               path;
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(path, ec);
    // Climbs the parent links from the including file until an index is negative. A canonical path
    // matching any file on that chain is a cycle.
    for (int f = parent; f >= 0; f = files_[static_cast<std::size_t>(f)].parent) {
        std::error_code e2;
        if (fs::weakly_canonical(files_[static_cast<std::size_t>(f)].path, e2) == canonical) {
            PointAtOperand();
            Throw(KindError, ErrCode::SyntaxError,
                  "Syntax Error: include file <" + name + "> includes itself");
        }
    }
    if (current_line_.depth >= 16) {
        PointAtOperand();
        Throw(KindError, ErrCode::SyntaxError,
              "Syntax Error: include files nested more than 16 deep");
    }
    SourceReader reader;
    if (!reader.Open(path.string())) {
        PointAtOperand();
        Throw(KindError, ErrCode::SyntaxError,
              "Syntax Error: cannot open include file <" + name + ">: " + reader.FailureReason());
    }
    // The file is registered first, so its lines carry its index. They keep the current line
    // number and expansion, one level deeper.
    files_.push_back({path.string(), parent});
    const int file = static_cast<int>(files_.size()) - 1;
    std::vector<QueuedLine> lines;
    char piece[LineMax];
    while (reader.ReadLine(piece, sizeof piece))
        lines.push_back(
            {piece, lineCounter_, current_line_.expansion, current_line_.depth + 1, file});
    CountExpandedLines(lines.size());
    SkipRestOfLine();
    // Inserting at the front makes the included lines run before any lines already queued.
    queue_.insert(queue_.begin(), std::make_move_iterator(lines.begin()),
                  std::make_move_iterator(lines.end()));
}
