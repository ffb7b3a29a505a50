#pragma once

#include "res/Commands.h"
#include "simulator/PanelHost.h"

#include <QAbstractScrollArea>
#include <QString>

#include <cstdint>
#include <vector>

class QAction;
class QMenu;
class QPainter;

// Base of the simulator window's panels: a fixed number of text rows that the
// panel fills itself from the machine. The widget never scrolls on its own:
// the panel keeps its first address and cursor row, refills its rows when
// either moves, and draws every row (cursor, focus, changes in red).
class PanelList : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Context menu items: commands of the command table.
    enum MenuId : int {
        ID_MODIFY = ID_PANEL_MODIFY,
        ID_TOGGLE_BREAKPOINT = ID_PANEL_TOGGLE_BREAKPOINT,
        ID_HELP_ON = ID_PANEL_HELP_ON,
        ID_SWITCH_BREAKPOINT = ID_ENABLE_BREAKPOINT,
        ID_SHOW_SOURCE = ID_PANEL_SHOW_SOURCE,
        ID_GO_TO_ADDRESS = ID_PANEL_GO_TO_ADDRESS,
    };

    struct Row {
        std::uint32_t previous = 0; // value shown at the last fill, for change marking
        std::uint32_t address = 0;  // address, port or register index of the row
        bool changed = false;
        QString text;
    };

    PanelList(PanelHost& host, bool scrollBar, QWidget* parent = nullptr);
    ~PanelList() override;

    // Lays the rows out for the current size and fills them.
    void Bind();

    // Refills from the first address with change marking, then repaints.
    virtual void Refresh();
    // Fills the rows starting at first; returns the end marker.
    virtual std::uint16_t Fill(std::uint16_t first, bool markChanges);

    virtual void GoToAddress();
    // What Go to does once it has the address: the cursor on it, the view
    // moved only when it is not on view.
    virtual void ShowAddress(std::uint16_t address);
    virtual bool PageDown();
    virtual bool PageUp();
    virtual bool End();
    virtual bool LineDown();
    virtual bool LineUp();
    virtual void PlusKey() {}
    virtual void MinusKey() {}
    virtual void SwitchBreakpoint() {}
    virtual void PrepareMenu() {}
    virtual bool ToggleBreakpoint() { return false; }
    virtual void Modify() {}
    virtual void ShowSource() {}

    // Modify on the cursor row when it is a filled row.
    void ModifyIfValid();

    // A row is one line of font with a pixel above and below it for the
    // cursor frame, so that the frame never cuts into the letters.
    static int RowHeightFor(const QFont& font);
    // The colour of what changed since the previous fill.
    // Red that reads on the list's background (light or dark theme).
    QColor ChangedColour() const;
    // Where row's text is drawn: its left end on the baseline.
    QPoint TextOrigin(int row) const;
    // Whether row is drawn selected: the cursor row of the focused panel.
    bool RowSelected(int row) const;
    // How a row's text is drawn. A change shows in the change colour, but on
    // the selected row that would not read on the selection: there the text
    // keeps the selection's text colour and the change is underlined.
    struct TextStyle {
        QColor colour;
        bool underline = false;
    };
    TextStyle RowTextStyle(int row, bool changed) const;
    // The selected row's fill: the palette's highlight, darkened (or, under
    // dark text, lightened) as far as its text needs to read at 4.5:1.
    QColor SelectionFill() const;

    int VisibleRows() const { return visibleRows_; }
    int RowHeight() const { return rowHeight_; }
    int CursorRow() const { return cursorRow_; }
    void SetCursorRow(int row);
    bool CursorRowValid() const { return cursorRow_ >= 0 && cursorRow_ < validRows_; }
    std::uint16_t FirstAddress() const { return firstAddress_; }
    std::uint16_t EndMarker() const { return endMarker_; }
    std::uint32_t Maximum() const { return maximum_; }
    const Row& RowAt(int i) const { return rows_.at(static_cast<std::size_t>(i)); }
    QMenu* ContextMenu() const { return menu_; }
    QAction* MenuAction(MenuId id) const;

    QSize sizeHint() const override;

protected:
    virtual void AfterLayout() {}
    virtual bool OnKey(int key, Qt::KeyboardModifiers modifiers);
    virtual void OnDoubleClick();
    virtual void OnScroll(int action);
    // Whether the panel handles key itself (the rest goes to the window).
    virtual bool OwnsKey(int key, Qt::KeyboardModifiers modifiers) const;
    // Draws row's text at TextOrigin(row) in colour; the painter is clipped
    // to the row's text line.
    virtual void DrawRowText(QPainter& painter, int row, const QColor& colour);

    // Refill without marking, keeping the end marker.
    void Refill() { endMarker_ = Fill(firstAddress_, false); }

    PanelHost& Host() { return host_; }
    const Machine& Shown() { return host_.ShownMachine(); }
    Row& RowRef(int i) { return rows_[static_cast<std::size_t>(i)]; }
    // Sets a row's text, address and value; marks it when asked and the value
    // differs from the previous fill.
    void SetRow(int i, std::uint32_t address, std::uint32_t value, bool markChanges,
                const QString& text);

    // "&Go to Address..." in the context menu (the G key's command), for
    // panels whose rows follow the first address.
    void AddGoToMenuItem();

    void SetMaximum(std::uint32_t maximum) { maximum_ = maximum; }
    void SetFirstAddress(std::uint16_t first) { firstAddress_ = first; }
    void SetLeftMargin(int margin) { leftMargin_ = margin; }
    void SetValidRows(int rows) {
        fixedValidRows_ = rows;
        validRows_ = rows;
    }
    // Rows with a fill, including the spare ones below the visible rows.
    int RowCount() const { return static_cast<int>(rows_.size()); }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int, int) override {}

private:
    QAction* MakeMenuAction(MenuId id);
    void Layout();
    void ShowContextMenu(const QPoint& globalPos);
    void OnScrollAction(int action);
    int ScrollHome() const;

    PanelHost& host_;
    std::vector<Row> rows_;
    int rowHeight_ = 1;
    int visibleRows_ = 0;
    int validRows_ = 0;
    int fixedValidRows_ = -1;
    int leftMargin_ = 0;
    int cursorRow_ = 0;
    std::uint16_t firstAddress_ = 0;
    std::uint16_t endMarker_ = 0;
    std::uint32_t maximum_ = 0;
    bool laidOut_ = false;
    QMenu* menu_ = nullptr;
};
