#pragma once

#include "isa/InstructionIndex.h"
#include "simulator/Marks.h"
#include "simulator/PanelList.h"

#include <QPointer>

#include <array>
#include <cstdint>
#include <optional>

class DebugChannel;
class SourceDocument;

// The Instructions panel: the disassembly of memory, one instruction per row,
// with an arrow at PC, a second arrow at the address marked from the editor
// and a dot at every breakpoint (filled when enabled, hollow when disabled).
//
// Instructions have different lengths, so scrolling backwards cannot step
// back by a fixed amount: it decodes forward from the entry of the panel's
// instruction index just below the first row, never from address 0. The
// index is built from memory as each build leaves it (the machine's restart
// count tells a new build), also when the panel first shows the run
// thread's copy of the machine.
class InstructionPanel : public PanelList {
    Q_OBJECT
public:
    static constexpr int LeftMargin = 40;

    // Breakpoint commands and Show Source go to the editor through channel.
    InstructionPanel(PanelHost& host, SourceDocument* doc, DebugChannel& channel,
                     QWidget* parent = nullptr);

    std::uint16_t Fill(std::uint16_t first, bool markChanges) override;

    // Follows PC: refills from p unless p is on view.
    void SetPC(std::uint16_t p);
    // Shows address on view and puts the mark arrow on it.
    void MarkAddress(std::uint16_t address);
    std::optional<std::uint16_t> MarkedAddress() const { return marked_; }
    std::uint16_t CursorAddress() const { return RowAt(CursorRow()).address & 0xFFFF; }

    void GoToAddress() override;
    bool PageDown() override;
    bool PageUp() override;
    bool End() override;
    bool LineDown() override;
    bool LineUp() override;
    bool Home();
    void SwitchBreakpoint() override;
    void PrepareMenu() override;
    bool ToggleBreakpoint() override;
    void Modify() override;
    void ShowSource() override;

    // Geometry of the marks of a row whose item rectangle starts at top.
    static ArrowMark PcArrow(int top, int rowHeight);
    static ArrowMark MarkArrow(int top, int rowHeight);
    static CircleMark BreakpointDot(int top, bool enabled);

protected:
    bool OnKey(int key, Qt::KeyboardModifiers modifiers) override;
    void OnScroll(int action) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The index, built again first when the shown machine was restarted
    // since it was last built.
    const InstructionIndex& Index();
    std::uint16_t LengthAt(std::uint32_t address);
    // The start of the instruction that contains or precedes address, decoded
    // from the index entry below it.
    std::uint16_t InstructionBefore(std::uint16_t address);
    // The index entry from which a walk back from address starts.
    std::uint16_t WalkStart(std::uint16_t address);
    void SetFirst(std::uint16_t first);

    QPointer<SourceDocument> doc_;
    DebugChannel& channel_;
    std::optional<std::uint16_t> marked_;
    InstructionIndex index_;
    std::uint64_t indexedRestart_ = 0; // restart count index_ was built for
    // The last 1024 instruction starts of a walk, positions modulo 1024.
    std::array<std::uint16_t, 1024> ring_{};
};
