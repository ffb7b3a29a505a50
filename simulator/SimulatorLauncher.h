#pragma once

class SourceDocument;
class SourceEditor;
class SimulatorWindow;

// The document's simulator window, or nullptr when none is open.
SimulatorWindow* SimulatorOf(const SourceDocument* doc);

// What Build does after a successful assembly: opens the document's simulator
// window for the view (at the placement the view kept from the last one),
// loads the debug information and refreshes the window twice.
SimulatorWindow* OpenSimulatorAfterBuild(SourceEditor& view);
