/*
 * Keeps a document's breakpoints in insertion order and allows several entries at one address.
 * Every look-up by address goes through Find, which returns the first entry. Arming saves the byte
 * at each entry's address and writes TrapOpcode to each enabled one, and disarming writes the
 * saved bytes back in reverse order. Between the two, ShouldStop decides at each trap whether the
 * run halts and updates the hit counts.
 */
#include "core/BreakpointList.h"

#include "core/Machine.h"

#include <algorithm>

BreakpointEntry* BreakpointList::Find(std::uint16_t address) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [address](const BreakpointEntry& e) { return e.address == address; });
    // The pointer points into entries_ and no longer holds after any append or erase.
    return it == entries_.end() ? nullptr : &*it;
}

const BreakpointEntry* BreakpointList::Find(std::uint16_t address) const {
    // The cast only reuses the search, and nothing is changed through it.
    return const_cast<BreakpointList*>(this)->Find(address);
}

void BreakpointList::ToggleBreakpoint(std::uint16_t address) {
    // Only the first entry at an address is removed, so with two entries one of them stays.
    if (!RemoveBreakpoint(address)) AddBreakpoint(address, -1, true);
}

void BreakpointList::AddBreakpoint(std::uint16_t address, int line, bool enabled,
                                   std::shared_ptr<const WatchExpression> condition,
                                   unsigned hitTarget) {
    // The saved byte is whatever memory holds at this moment.
    entries_.push_back(
        {address, machine_.memory[address], enabled, line, std::move(condition), hitTarget, 0});
}

bool BreakpointList::RemoveBreakpoint(std::uint16_t address) {
    BreakpointEntry* e = Find(address);
    if (e == nullptr) return false;
    // The pointer's distance from data() gives the index to erase.
    entries_.erase(entries_.begin() + (e - entries_.data()));
    return true;
}

bool BreakpointList::RemoveLastBreakpoint(std::uint16_t address) {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->address == address) {
            // std::next(it).base() is the forward iterator to the element that it names.
            entries_.erase(std::next(it).base());
            return true;
        }
    }
    return false;
}

bool BreakpointList::BreakpointExists(std::uint16_t address) const {
    return Find(address) != nullptr;
}

bool BreakpointList::IsBreakpointEnabled(std::uint16_t address) const {
    const BreakpointEntry* e = Find(address);
    return e != nullptr && e->enabled;
}

void BreakpointList::EnableBreakpoint(std::uint16_t address, bool enabled) {
    if (BreakpointEntry* e = Find(address)) e->enabled = enabled;
}

bool BreakpointList::SetCondition(std::uint16_t address,
                                  std::shared_ptr<const WatchExpression> condition,
                                  unsigned hitTarget) {
    BreakpointEntry* e = Find(address);
    if (e == nullptr) return false;
    e->condition = std::move(condition);
    e->hitTarget = hitTarget;
    e->hits = 0;
    return true;
}

void BreakpointList::ResetHits() {
    for (BreakpointEntry& e : entries_)
        e.hits = 0;
}

void BreakpointList::RecaptureSavedByte(std::uint16_t address, std::uint8_t byte) {
    for (BreakpointEntry& e : entries_)
        if (e.address == address) e.savedByte = byte;
}

bool BreakpointList::ShouldStop(std::uint16_t address, const Registers& regs,
                                const WatchExpression::ByteReader& read) {
    bool stop = false;
    for (BreakpointEntry& e : entries_) {
        // Disabled entries and entries at other addresses never stop and never count.
        if (e.address != address || !e.enabled) continue;
        if (!e.IsConditional()) {
            stop = true;
            continue;
        }
        if (e.condition) {
            const std::optional<long> v = e.condition->Evaluate(regs, read);
            if (!v) {
                // A condition that cannot be evaluated stops without counting a hit.
                stop = true;
                continue;
            }
            // A zero value counts as false, so no hit is counted.
            if (*v == 0) continue;
        }
        // Every entry counts its hit, though an earlier one already stops.
        ++e.hits;
        // With a hitTarget of 3, the third true hit stops, and later hits never stop again because
        // the test is ==.
        if (e.hitTarget == 0 || e.hits == e.hitTarget) stop = true;
    }
    return stop;
}

void BreakpointList::ArmBreakpoints(bool reRead) {
    if (reRead)
        for (BreakpointEntry& e : entries_)
            e.savedByte = machine_.memory[e.address];
    for (const BreakpointEntry& e : entries_)
        if (e.enabled) machine_.memory[e.address] = TrapOpcode;
}

void BreakpointList::DisarmBreakpoints() {
    // Last to first: where entries share an address, the oldest one's byte is
    // written last, and it is the one captured before any trap was there.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        machine_.memory[it->address] = it->savedByte;
}
