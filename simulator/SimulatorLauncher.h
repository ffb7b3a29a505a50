#pragma once

class CMy8085Doc;
class CMy8085View;
class CSimulatorDlg;

// The document's simulator window, or nullptr when none is open.
CSimulatorDlg* SimulatorOf(const CMy8085Doc* doc);

// What Build does after a successful assembly: opens the document's simulator
// window for the view (at the placement the view kept from the last one),
// loads the debug information and refreshes the window twice.
CSimulatorDlg* OpenSimulatorAfterBuild(CMy8085View& view);
