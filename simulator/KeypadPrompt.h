#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class ValueForm;

// The keypad question of the kit's key-reading system calls. Its state is
// shared by the whole program: at most one question is open at a time, and a
// second one is refused with "Internal Error: 101". After a refused answer the
// question comes back with its initial text, not with what was typed.
//
// Everything here runs on the window thread. A run thread reaches it through
// the simulator window's kit host, which waits while the question is open.
class KeypadPrompt {
public:
    using Done = std::function<void(bool confirmed, std::int32_t value)>;

    static void SetPrompt(const QString& text);

    // Asks and waits (a local event loop): true with v set when a valid number
    // was confirmed, false when cancelled or refused.
    static bool Ask(std::int32_t& v, std::int32_t minimum, std::int32_t maximum,
                    const QString& initial);

    // Opens the question without waiting; done runs exactly once with the
    // answer. Returns a ticket for Cancel, or 0 when the question was refused
    // (done has then already run). modal: blocks the other windows, for a
    // question asked by a single step.
    static int Begin(std::int32_t minimum, std::int32_t maximum, const QString& initial, Done done,
                     bool modal = false);
    // Closes the question of that ticket, if still open, as cancelled.
    static void Cancel(int ticket);

    // Forgets any open question count (the simulator window's Close).
    static void Release();

    // The dialog of the open question, if any (for tests and placement).
    static ValueForm* OpenForm();
    static int Nesting();
};
