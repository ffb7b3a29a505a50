/*
 * Turns each line's mark word, stored as invisible Scintilla markers 0 to 18, into what the editor
 * shows. Define registers the invisible word markers, two line backgrounds, four margin pictures
 * and a text-colour indicator. Mark and ClearEverywhere change word bits through those markers and
 * then call Refresh. Refresh rescans every marked line, picks one picture and at most one
 * background from its word, syncs display markers 19 to 24 to match, and redraws the white-text
 * indicator. Next and Previous pass a bit mask straight to Scintilla's marker search.
 */
#include "editor/LineMarks.h"

#include <Qsci/qsciscintilla.h>

#include <QImage>
#include <QPainter>

using namespace LineMark;

namespace {

// These pin the masks built by Bits to the marker numbers: word bits 0-18, bookmark bits 0-10,
// display bits 19-24; the last check keeps the word and display ranges apart.
static_assert(WordMask == 0x0007FFFF);
static_assert(BookmarkMask == 0x000007FF);
static_assert(DisplayMask == 0x01F80000);
static_assert((WordMask & DisplayMask) == 0);

// Paints one 16 by 16 margin picture on a transparent image; a marker number without a case yields
// a blank image.
QImage Picture(int marker) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    switch (marker) {
    case ArrowPicture: {
        const QPointF arrow[] = {{1, 5}, {8, 5}, {8, 1}, {15, 8}, {8, 15}, {8, 11}, {1, 11}};
        p.setPen(QPen(QColor(96, 96, 0), 1));
        p.setBrush(QColor(255, 255, 0));
        p.drawPolygon(arrow, 7);
        break;
    }
    case HollowCirclePicture:
        p.setPen(QPen(QColor(255, 0, 0), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 2, 12, 12));
        break;
    case FilledCirclePicture:
        p.setPen(QPen(QColor(96, 0, 0), 1));
        p.setBrush(QColor(160, 0, 0));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        break;
    case BookmarkPicture:
        p.setPen(QPen(QColor(0, 0, 96), 1));
        p.setBrush(QColor(64, 128, 255));
        p.drawRoundedRect(QRectF(2.5, 3.5, 11, 9), 2, 2);
        break;
    }
    return image;
}

} // namespace

void LineMarks::Define() {
    // Word markers only store bits, so they are defined invisible and draw nothing.
    for (int m = 0; m <= LastWordMarker; ++m)
        editor_.markerDefine(QsciScintilla::Invisible, m);
    editor_.markerDefine(QsciScintilla::Background, ExecutionBackground);
    editor_.setMarkerBackgroundColor(QColor(0, 128, 0), ExecutionBackground);
    editor_.markerDefine(QsciScintilla::Background, BreakpointBackground);
    editor_.setMarkerBackgroundColor(QColor(200, 0, 0), BreakpointBackground);
    // Each picture marker gets the image drawn for its own number.
    for (int m : {ArrowPicture, HollowCirclePicture, FilledCirclePicture, BookmarkPicture})
        editor_.markerDefine(Picture(m), m);

    // The indicator only recolours text; Refresh decides which ranges it covers.
    editor_.indicatorDefine(QsciScintilla::TextColorIndicator, MarkedTextIndicator);
    editor_.setIndicatorForegroundColor(QColor(255, 255, 255), MarkedTextIndicator);
}

int LineMarks::MarginMask() {
    // Word bits plus the pictures, without the two backgrounds; the word markers are invisible, so
    // only the pictures show in this margin.
    return static_cast<int>((WordMask | DisplayMask) & ~BackgroundMask);
}

std::uint32_t LineMarks::Word(int line) const {
    // Lines out of range read as an empty word rather than reaching the editor.
    if (line < 0 || line >= editor_.lines()) return 0;
    // Display marker bits are masked off, leaving only bits 0 to 18.
    return static_cast<std::uint32_t>(editor_.markersAtLine(line)) & WordMask;
}

int LineMarks::MarkerOf(std::uint32_t mark) {
    // Callers pass a single bit within the word, which Mark checks first. Example: 0x20000 stops
    // at marker 17.
    int marker = 0;
    while (Bit(marker) != mark)
        ++marker;
    return marker;
}

bool LineMarks::Mark(int line, std::uint32_t mark, bool on, bool exclusive) {
    // Rejects 0, values with more than one bit (0x6 & 0x5 = 0x4, not 0) and bits outside the word,
    // before anything changes.
    if (mark == 0 || (mark & (mark - 1)) != 0 || (mark & ~WordMask) != 0) return false;
    if (line < 0 || line >= editor_.lines()) return false;
    const int marker = MarkerOf(mark);
    if (on) {
        // Exclusive removes the marker from every line, so the bit ends up on this line alone.
        if (exclusive) editor_.markerDeleteAll(marker);
        // Adds only when the bit is missing, so a second on does not add another copy of the
        // marker.
        if (!(Word(line) & mark)) editor_.markerAdd(line, marker);
    } else {
        editor_.markerDelete(line, marker);
    }
    Refresh();
    return true;
}

bool LineMarks::ClearEverywhere(std::uint32_t mark) {
    // Next with the marker's bit finds any line that has it; with none, the editor is left
    // untouched and false is returned.
    if (Next(0, mark) < 0) return false;
    editor_.markerDeleteAll(MarkerOf(mark));
    Refresh();
    return true;
}

int LineMarks::Next(int line, std::uint32_t mask) const {
    return editor_.markerFindNext(line, static_cast<int>(mask));
}

int LineMarks::Previous(int line, std::uint32_t mask) const {
    return editor_.markerFindPrevious(line, static_cast<int>(mask));
}

void LineMarks::Refresh() {
    // The white text is cleared over the whole document first and refilled below only for lines
    // that still get a background.
    editor_.SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, MarkedTextIndicator);
    editor_.SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0,
                          editor_.SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    // Display bits are included so that a line whose word was just emptied is still visited and
    // loses its old pictures.
    constexpr int everyMark = static_cast<int>(WordMask | DisplayMask);
    for (int line = editor_.markerFindNext(0, everyMark); line >= 0;
         line = editor_.markerFindNext(line + 1, everyMark)) {
        const auto all = static_cast<std::uint32_t>(editor_.markersAtLine(line));
        const std::uint32_t word = all & WordMask;
        // One picture by priority: execution arrow, then disabled breakpoint, then breakpoint,
        // then any plain or numbered bookmark. Example: breakpoint plus bookmark gives the filled
        // circle.
        int picture = -1;
        if (word & LINE_EXECUTION)
            picture = ArrowPicture;
        else if (word & LINE_BREAKPOINT_OFF)
            picture = HollowCirclePicture;
        else if (word & LINE_BREAKPOINT)
            picture = FilledCirclePicture;
        else if (word & BookmarkMask)
            picture = BookmarkPicture;
        // A disabled breakpoint gets no background; execution wins over an enabled breakpoint.
        int back = -1;
        if (word & LINE_EXECUTION)
            back = ExecutionBackground;
        else if (word & LINE_BREAKPOINT)
            back = BreakpointBackground;
        // Adds the wanted display markers and deletes the rest, leaving markers that are already
        // right alone.
        for (int m = FirstDisplayMarker; m <= LastDisplayMarker; ++m) {
            const bool want = m == picture || m == back;
            const bool has = all & Bit(m);
            if (want && !has) editor_.markerAdd(line, m);
            if (!want && has) editor_.markerDelete(line, m);
        }
        // Text on a line with a background is drawn white from line start to line end, without the
        // line ending; an empty line has nothing to fill.
        if (back >= 0) {
            const long start = editor_.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
            const long end = editor_.SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, line);
            if (end > start)
                editor_.SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, start,
                                      end - start);
        }
    }
}
