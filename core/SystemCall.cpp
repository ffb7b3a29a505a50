// CALL 0005h: the trainer kit's services, chosen by A and, for most, by C.

#include "core/Machine.h"

#include "core/KitHost.h"
#include "core/LedSegments.h"
#include "core/SerialPort.h"
#include "diag/Diagnostic.h"

#include <cstdio>
#include <string>

namespace {
constexpr std::uint8_t Blank = 0x00;
constexpr std::uint8_t PointOnly = 0x80;
constexpr std::uint8_t SmallR = 0x30; // segments e and g

[[noreturn]] void BadSystemCall() {
    throw Diagnostic(Diagnostic::KindError, ErrCode::BadSystemCall, " Bad System Call ");
}

char HexChar(unsigned digit) {
    return "0123456789ABCDEF"[digit & 0x0F];
}

// Value of an ASCII hex digit; other characters give what the same formula
// gives, modulo 16.
std::uint8_t DigitOf(std::uint8_t ch) {
    if (ch >= '0' && ch <= '9') return static_cast<std::uint8_t>(ch - 0x30);
    const std::uint8_t upper = (ch >= 'a' && ch <= 'z') ? static_cast<std::uint8_t>(ch - 0x20) : ch;
    if (upper > 'A') return static_cast<std::uint8_t>(ch - 0x37) & 0x0F;
    return static_cast<std::uint8_t>(ch - 0x57) & 0x0F;
}

std::string InitialText(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%.4x", value);
    return text;
}
} // namespace

void Machine::SystemCall() {
    KitHost& host = GetKitHost();
    // Writes the LED pattern of each value in turn; a value that fails its
    // range test stops there, leaving the digits before it changed.
    auto showValues = [&](int first, int count, std::uint16_t address) {
        for (int i = 0; i < count; ++i)
            ledDigits[first + i] = LedSegments(memory[static_cast<std::uint16_t>(address + i)]);
    };
    auto showKitCodes = [&](int first, int count, std::uint16_t address) {
        for (int i = 0; i < count; ++i)
            ledDigits[first + i] =
                KitSegmentsToDigit(memory[static_cast<std::uint16_t>(address + i)]);
    };
    auto showByte = [&](int first, std::uint8_t value) {
        ledDigits[first] = LedSegments(value >> 4);
        ledDigits[first + 1] = LedSegments(value & 0x0F);
    };
    auto showErr = [&] {
        for (auto& digit : ledDigits)
            digit = Blank;
        ledDigits[2] = LedSegments(14);
        ledDigits[3] = SmallR;
        ledDigits[4] = SmallR;
    };
    auto serialName = [&] {
        if (C > 1) BadSystemCall();
        return std::string(C == 0 ? "COM1" : "COM2");
    };
    auto stopRequested = [&host] { return host.StopRequested(); };
    // Whoever shows the machine learns where it waits before the wait begins.
    // Tones and delays do not wait when the host skips them (--no-delay):
    // publishing the whole machine for each would cost far more than the call.
    const bool delay = (A == 8 && C <= 1) || (A == 9 && HL() != 0);
    const bool mayWait = A == 5 || ((A == 12 || A == 14) && C <= 1) || (delay && host.DelaysWait());
    if (mayWait && waitHook_) waitHook_();

    try {
        switch (A) {
        case 0:
        case 10:
            break;
        case 1: // clear display
            switch (C) {
            case 0:
                for (int i = 2; i <= 5; ++i)
                    ledDigits[i] = Blank;
                break;
            case 1:
                ledDigits[6] = ledDigits[7] = Blank;
                break;
            case 2:
                ledDigits[0] = ledDigits[1] = Blank;
                break;
            case 3:
                for (auto& digit : ledDigits)
                    digit = Blank;
                break;
            default:
                BadSystemCall();
            }
            break;
        case 2: // decimal point
            switch (C) {
            case 0:
                ledDigits[7] = PointOnly;
                break;
            case 1:
                ledDigits[5] = PointOnly;
                break;
            case 2:
                ledDigits[4] = ledDigits[5] = PointOnly;
                break;
            case 3:
                ledDigits[1] = PointOnly;
                break;
            default:
                BadSystemCall();
            }
            break;
        case 3: // display code values from memory at HL
            if (C <= 7)
                showValues(C, 1, HL());
            else if (C == 8)
                showValues(6, 2, HL());
            else if (C == 9)
                showValues(2, 4, HL());
            else if (C == 10)
                showValues(0, 2, HL());
            else if (C == 11)
                showValues(0, 8, HL());
            else
                BadSystemCall();
            break;
        case 4:
            showErr();
            break;
        case 5: { // one key into A
            int value = 0;
            if (host.KeypadAsk("Read a key from keyboard and return the key code in reg 'A'",
                               InitialText(A), 0, 15, value))
                A = static_cast<std::uint8_t>(value);
            break;
        }
        case 6: // hex digits <-> ASCII
            if (C == 0) {
                D = static_cast<std::uint8_t>(HexChar(L >> 4));
                E = static_cast<std::uint8_t>(HexChar(L & 0x0F));
            } else if (C == 1) {
                A = static_cast<std::uint8_t>(16 * DigitOf(H) + DigitOf(L));
            } else {
                BadSystemCall();
            }
            break;
        case 7: { // DE = BC - HL, Err on a borrow
            const std::uint16_t bc = BC(), hl = HL();
            SetDE(static_cast<std::uint16_t>(bc - hl));
            if (bc < hl) showErr();
            break;
        }
        case 8: // beep
            if (C == 0)
                host.Tone(1000, 75);
            else if (C == 1)
                host.Tone(2000, 75);
            else
                BadSystemCall();
            break;
        case 9: // delay
            if (HL() != 0) host.Sleep(HL() * 7);
            break;
        case 11: // bytes in hex
            if (C == 0)
                showByte(0, L);
            else if (C == 1) {
                showByte(2, H);
                showByte(4, L);
            } else if (C == 2)
                showByte(6, L);
            else
                BadSystemCall();
            break;
        case 12: { // keys into HL or L
            int value = 0;
            if (C == 0) {
                if (host.KeypadAsk("Read 4 keys as 16 bit data into 'HL' and display the data in "
                                   "address Led",
                                   InitialText(0), 0, 0xFFFF, value)) {
                    SetHL(static_cast<std::uint16_t>(value));
                    showByte(2, H);
                    showByte(4, L);
                }
            } else if (C == 1) {
                if (host.KeypadAsk("Read 2 keys as 8 bit data into 'L' and display the data in "
                                   "data Led",
                                   InitialText(0), 0, 0xFF, value)) {
                    L = static_cast<std::uint8_t>(value);
                    showByte(4, L);
                }
            } else {
                BadSystemCall();
            }
            break;
        }
        case 13: // kit segment codes from memory at HL
            switch (C) {
            case 0:
                showKitCodes(0, 2, HL());
                break;
            case 1:
                showKitCodes(2, 4, HL());
                break;
            case 2:
                showKitCodes(6, 2, HL());
                break;
            case 3:
                showKitCodes(0, 8, HL());
                break;
            default:
                BadSystemCall();
            }
            break;
        case 14: { // serial receive into B
            const std::string name = serialName();
            SerialPort port(host.SerialLockFolder());
            port.Open(name, host.SerialDevicePath(name));
            // The host hears of the wait, and of its end on every way out.
            struct WaitNotice {
                KitHost& host;
                const std::string& name;
                ~WaitNotice() { host.SerialReceiveWait(name, false); }
            } notice{host, name};
            host.SerialReceiveWait(name, true);
            B = port.ReadByte(stopRequested);
            break;
        }
        case 15: { // serial send of B
            const std::string name = serialName();
            SerialPort port(host.SerialLockFolder());
            port.Open(name, host.SerialDevicePath(name));
            port.WriteByte(B, stopRequested);
            break;
        }
        case 16: // print B
            if (C == 0) {
                host.Print(B == 0 ? std::string() : std::string(1, static_cast<char>(B)));
            } else if (C == 1) {
                // The byte's value as two upper-case hex digits.
                host.Print(std::string{HexChar(B >> 4), HexChar(B & 0x0F)});
            } else {
                BadSystemCall();
            }
            break;
        case 17:
            host.Print("\r\n");
            break;
        default:
            BadSystemCall();
        }
    } catch (const Diagnostic& e) {
        // Every failure leaves with the machine's context in front, once.
        Throw(e.GetKind(), e.GetCode(), e.GetMessage());
    }
}
