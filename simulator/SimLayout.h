#pragma once

#include <QList>
#include <QSize>
#include <QString>

#include <vector>

class ColourLabel;
class DebugChannel;
class FlagPanel;
class InstructionPanel;
class MemoryPanel;
class PanelHost;
class PanelList;
class PortPanel;
class QAction;
class QBoxLayout;
class QScrollArea;
class QToolBar;
class QWidget;
class RegisterPanel;
class SourceDocument;
class StackPanel;
class SymbolList;
class TStateBar;
class WatchPanel;

// One piece of the simulator window that the one-window layout docks on its
// own: a panel under its caption, the symbol list, the T-state row.
struct SimPart {
    QString name;  // object name of its dock: "Instructions" gives "dockInstructions"
    QString title; // the dock's title
    QWidget* widget = nullptr;
    QWidget* panel = nullptr;       // what it shows
    ColourLabel* caption = nullptr; // hidden in a dock, whose title says the same
    // Where it sits in the window's own layout, to go back there.
    QBoxLayout* box = nullptr;
    int index = 0;
    int stretch = 0;
    bool fixed = false; // keeps its size (Registers, Flags)
    QSize least;        // the panel's least size in the window's layout
};

// The simulator window's panels and how its own window lays them out: five
// columns of panels under their captions (scrolled only on a screen smaller
// than their least size), the T-state row under them and the toolbar along
// the right edge. The parts can leave for docks and come back (Take, Return).
class SimLayout {
public:
    // Makes the panels, children of window, and lays them out with the
    // toolbar and the T-state row's zero action.
    SimLayout(QWidget& window, PanelHost& host, SourceDocument& doc, DebugChannel& channel,
              QToolBar* toolBar, QAction* zeroTStates);

    InstructionPanel* Instructions() const { return instructions_; }
    MemoryPanel* Memory() const { return memory_; }
    RegisterPanel* Registers() const { return registers_; }
    FlagPanel* Flags() const { return flags_; }
    StackPanel* Stack() const { return stack_; }
    PortPanel* Ports() const { return ports_; }
    SymbolList* Symbols() const { return symbols_; }
    TStateBar* TStates() const { return tstates_; }
    WatchPanel* Watches() const { return watches_; }
    // The six panels that edit the machine.
    QList<PanelList*> Panels() const;

    const std::vector<SimPart>& Parts() const { return parts_; }
    // The parts and the toolbar leave the window's layout (to be docked) and
    // come back.
    void Take();
    void Return();
    bool Taken() const { return taken_; }

    // The panels' least size, or less where the screen the window opens on
    // is smaller (with room for the frame, margins and toolbar).
    void FitPanelsToScreen();

private:
    SimPart& AddPart(const QString& name, const QString& title, QWidget* content,
                     ColourLabel* caption, bool fixed);

    QWidget& window_;
    QToolBar* toolBar_;
    InstructionPanel* instructions_ = nullptr;
    MemoryPanel* memory_ = nullptr;
    RegisterPanel* registers_ = nullptr;
    FlagPanel* flags_ = nullptr;
    StackPanel* stack_ = nullptr;
    PortPanel* ports_ = nullptr;
    SymbolList* symbols_ = nullptr;
    TStateBar* tstates_ = nullptr;
    WatchPanel* watches_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QBoxLayout* outer_ = nullptr;
    std::vector<SimPart> parts_;
    bool taken_ = false;
};
