#pragma once

#include <cstdint>

class QsciScintilla;

// The marks of a line are one word of bits kept in the editor's markers: bit
// n is marker n, so a line's marker mask is its mark word. Those markers never
// draw; what a line shows (one picture in the margin, a background, white
// text) is derived from its word into the display markers, so the margin
// shows only the mark that matters most.
namespace LineMark {

constexpr std::uint32_t Bit(int marker) {
    return 1u << marker;
}
constexpr std::uint32_t Bits(int first, int last) {
    return (last >= 31 ? ~0u : (1u << (last + 1)) - 1u) & ~((1u << first) - 1u);
}

// Markers of the mark word.
constexpr int BookmarkMarker = 0;
constexpr int FirstNumberedBookmarkMarker = 1; // numbered bookmarks 0..9
constexpr int LastNumberedBookmarkMarker = FirstNumberedBookmarkMarker + 9;
constexpr int ExecutionMarker = 16;
constexpr int BreakpointOffMarker = 17;
constexpr int BreakpointMarker = 18;
constexpr int LastWordMarker = BreakpointMarker;

// Display markers, derived from the word.
constexpr int ExecutionBackground = 19;
constexpr int BreakpointBackground = 20;
constexpr int ArrowPicture = 21;        // execution line
constexpr int HollowCirclePicture = 22; // disabled breakpoint
constexpr int FilledCirclePicture = 23; // breakpoint
constexpr int BookmarkPicture = 24;
constexpr int FirstDisplayMarker = ExecutionBackground;
constexpr int LastDisplayMarker = BookmarkPicture;

constexpr std::uint32_t WordMask = Bits(0, LastWordMarker);
constexpr std::uint32_t BookmarkMask = Bits(BookmarkMarker, LastNumberedBookmarkMarker);
constexpr std::uint32_t DisplayMask = Bits(FirstDisplayMarker, LastDisplayMarker);
constexpr std::uint32_t BackgroundMask = Bit(ExecutionBackground) | Bit(BreakpointBackground);

// The indicator that draws the text of a line with a background white.
constexpr int MarkedTextIndicator = 8;

} // namespace LineMark

// Bits of a line's mark word.
constexpr std::uint32_t LINE_BOOKMARK = LineMark::Bit(LineMark::BookmarkMarker);
constexpr std::uint32_t LINE_EXECUTION = LineMark::Bit(LineMark::ExecutionMarker);
constexpr std::uint32_t LINE_BREAKPOINT_OFF = LineMark::Bit(LineMark::BreakpointOffMarker);
constexpr std::uint32_t LINE_BREAKPOINT = LineMark::Bit(LineMark::BreakpointMarker);
constexpr std::uint32_t LineNumberedBookmark(int n) {
    return LineMark::Bit(LineMark::FirstNumberedBookmarkMarker + n);
}

// Reads and writes the mark words of one editor and keeps what they show.
class LineMarks {
public:
    explicit LineMarks(QsciScintilla& editor) : editor_(editor) {}

    // Defines the markers, their pictures and colours, and the indicator.
    void Define();
    // The marker mask of the margin that shows the pictures.
    static int MarginMask();

    // 0 for a line that does not exist.
    std::uint32_t Word(int line) const;
    // Sets or clears one bit of a line's word; with exclusive and on, the bit
    // first leaves whichever line had it. Returns false, changing nothing,
    // for a value that is not one bit of the word or a line that does not
    // exist.
    bool Mark(int line, std::uint32_t mark, bool on, bool exclusive = false);
    // Clears one bit on every line; returns whether any line had it.
    bool ClearEverywhere(std::uint32_t mark);
    // The first line at or after line (before, for Previous) with any bit of
    // mask, or -1.
    int Next(int line, std::uint32_t mask) const;
    int Previous(int line, std::uint32_t mask) const;

    // Derives the display markers and the white text from the words.
    void Refresh();

private:
    static int MarkerOf(std::uint32_t mark);

    QsciScintilla& editor_;
};
