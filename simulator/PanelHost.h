#pragma once

class Machine;

// What a panel needs from the simulator window that holds it. Everything here
// is called on the window thread.
class PanelHost {
public:
    virtual ~PanelHost() = default;

    // The machine that the panels edit. Only touched while no run thread lives.
    virtual Machine& GetMachine() = 0;
    // The machine state that the panels show: the machine itself between runs,
    // the latest consistent copy published by the run thread during a run.
    virtual const Machine& ShownMachine() = 0;

    // The run controller's state: a program is executing (single step or
    // run), and a run thread is touching the machine.
    virtual bool IsRunning() const = 0;
    virtual bool IsRunThreadActive() const = 0;

    // Notifications of the Registers panel after SP or PC was edited; they
    // reach the window through its event queue.
    virtual void StackChanged() = 0;
    virtual void PcChanged() = 0;
    // After an edit of memory, registers or flags: an instruction the
    // program's history cannot know.
    virtual void MachineEdited() {}
};
