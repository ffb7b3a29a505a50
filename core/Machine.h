#pragma once

#include "core/Interrupts.h"
#include "core/KitHost.h"
#include "core/PortBus.h"
#include "core/Registers.h"
#include "isa/InstructionSet.h"
#include "isa/ProgramImage.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class Machine;

// Performs one instruction on the machine; true when PC is to advance by the
// instruction's length.
using Executor = bool (*)(Machine&);

// The simulated 8085 machine. A plain object without locking; every stop is
// raised as a Diagnostic. The assembler writes into it as a ProgramImage. The
// registers are its Registers base, read and written directly (m.A, m.PC).
class Machine : public ProgramImage, public Registers {
public:
    // Flag bits of F.
    static constexpr std::uint8_t FlagS = 0x80;
    static constexpr std::uint8_t FlagZ = 0x40;
    static constexpr std::uint8_t FlagAC = 0x10;
    static constexpr std::uint8_t FlagP = 0x04;
    static constexpr std::uint8_t FlagCY = 0x01;

    Machine();
    ~Machine() override;

    // "PC = %d -  " with PC in decimal.
    std::string ErrorContext() const;
    // Raises Diagnostic(kind, code, ErrorContext() + text).
    [[noreturn]] void Throw(int kind, int code, std::string_view text) const;

    // Clears memory, registers, the written ranges and the T-state count.
    void Reset();
    // PC to the start address, the T-state count to 0; counts in restarts.
    void RestartAtStart();

    // The program image.
    void SetStartAddress(std::uint16_t address) final { startAddress = address; }
    void StoreByte(std::uint16_t address, std::uint8_t value) final {
        memory[address] = value;
        written_.Mark(address);
    }
    std::vector<AddressRange> WrittenRanges() const final { return written_.Ranges(); }
    void ClearWrittenRanges() final { written_.Clear(); }

    // Executes the instruction at PC and adds its T-states. True when PC
    // advanced by the length. An instruction that raises adds no T-states,
    // except the return that ends a Step Out, which has completed.
    // With interrupts on, a step first samples the interrupt lines and may
    // accept an interrupt instead (irq.last tells which; PC is then set).
    bool Step();
    void SetStepOut(bool armed);

    // The run loop: Step back to back until limit instructions have
    // completed or go is found clear: it is tested before the first
    // instruction and after every jump, call, return, RST and PCHL (taken or
    // not), which every loop of a program passes; a run of instructions
    // without one ends at the limit, so owners that must see the flag soon
    // keep the limit small (the run controller's chunks). steps receives
    // the number of completed instructions, also when a stop is raised (the
    // stopping instruction is not counted).
    void RunLoop(const std::atomic<bool>& go, std::uint64_t limit, std::uint64_t& steps);
    // Raised out of RunLoop by a HLT that begins to wait for an interrupt
    // (interrupts on): the HLT completed (its T-states are counted, PC stays
    // on it) but is not in steps; the owner counts it and serves the wait.
    struct HaltWait {};
    // The run loop ends before an IN or OUT on a kit chip's port (the
    // instruction not begun, not in steps); its owner executes it with Step.
    bool ChipPortAt(std::uint16_t address) const {
        const std::uint8_t op = memory[address];
        return portBus && (op == 0xD3 || op == 0xDB) &&
               portBus->Maps(memory[static_cast<std::uint16_t>(address + 1)]);
    }
    // Raised instead if an executor of the loop meets a chip's port.
    struct ChipPort {};

    // Interrupts (core/Interrupts.cpp). With interrupts on, the run loop ends
    // its chunk after EI, DI, RIM, SIM and a HLT that waits, so that its
    // owner can take the boundaries that need a look one by one.
    bool InterruptsOn() const { return irq.on; }
    // Samples the lines; true when the next boundary needs Step (EI's delay
    // runs, or an interrupt would be accepted).
    bool InterruptDue();
    // EI, DI, RIM, SIM.
    void InterruptInstruction(std::uint8_t opcode);
    // HLT: true when the machine now waits for an interrupt (PC stays).
    bool EnterHalt();
    // HLT in the run loop: raises HaltWait when it waits, else the halt stop.
    [[noreturn]] void HaltInRunLoop();
    // The halt stop, as HLT raises it.
    [[noreturn]] void RaiseHalt();

    std::uint32_t GetLedDigit(int index) const { return ledDigits[index & 7]; }

    // Host services of the system calls; nullptr restores the host without
    // devices. The host must outlive its use by the machine.
    void SetKitHost(KitHost* host) { kitHost_ = host ? host : &NullKitHost(); }
    KitHost& GetKitHost() const { return *kitHost_; }
    // Called on the executing thread just before a system call that can wait
    // long (keypad, serial receive, delay, tone), with the registers, memory
    // and T-state count complete and PC on the CALL; nullptr: nothing.
    void SetWaitHook(std::function<void()> hook) { waitHook_ = std::move(hook); }

    // Text of the instruction at address, its operand in hex after prefix.
    std::string Disassemble(std::uint16_t address, const char* prefix) const;

    // State, read and written directly by the executors, the panels and the
    // tests; the assembler writes memory through the ProgramImage only.
    std::uint8_t memory[65536];
    std::uint16_t startAddress = 0;
    std::uint8_t ports[256];
    std::uint8_t currentOpcode = 0;
    // RestartAtStart calls so far (one after every build): a view that
    // indexes memory for scrolling indexes it again when this changes.
    std::uint64_t restarts = 0;
    std::uint32_t ledDigits[8];
    // Calls minus returns since Reset; 64 bits, so no program can make it
    // overflow (2^63 calls take centuries at any speed).
    std::int64_t callDepth = 0;
    std::int64_t stepOutTarget = -1;
    std::uint32_t stepOutArmed = 0;
    // T-states of the completed instructions since Reset or RestartAtStart,
    // as the 8085 takes them (a taken branch costs more than one not taken).
    std::uint64_t tstates = 0;
    // The interrupt flip-flops and masks (a value the snapshot copies), and
    // the input lines (written from any thread).
    InterruptState irq;
    InterruptLines interruptLines;
    // The kit's chips on the ports; nullptr: every port is a plain byte.
    PortBus* portBus = nullptr;

private:
    friend struct Executors;

    // CALL 0005h: the kit's system call dispatcher (core/SystemCall.cpp).
    void SystemCall();
    void SampleInterruptLines();
    bool InterruptBoundary(); // true when it accepted an interrupt
    void AcceptInterrupt(InterruptLine line);

    WrittenAddresses written_;
    KitHost* kitHost_ = &NullKitHost();
    std::function<void()> waitHook_;
};
