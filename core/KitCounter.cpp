/*
 * Models a timer counter in closed form. SetMode, WriteCount, SetGate and Stop only set flags;
 * Advance(k) jumps k clock pulses at once. NextBoundary gives the nearest pulse count at which the
 * state may change, and PulsesToChange and PulsesToRise step a copy from boundary to boundary to
 * find OUT's next edge. KitTimer turns machine T-states into counter ticks since epoch_ and
 * advances the counter from anchor_ to them, counting a rise on the way.
 */
#include "core/KitCounter.h"

#include <algorithm>

std::uint32_t KitCounter::FromBcd(std::uint32_t v) {
    // Reads the four low nibbles as decimal digits: 0x1234 gives 1234.
    return (v >> 12 & 0xF) * 1000 + (v >> 8 & 0xF) * 100 + (v >> 4 & 0xF) * 10 + (v & 0xF);
}

std::uint32_t KitCounter::ToBcd(std::uint32_t v) {
    // Keeps four decimal digits: 59 gives 0x59, and 12345 gives 0x2345.
    return (v / 1000 % 10) << 12 | (v / 100 % 10) << 8 | (v / 10 % 10) << 4 | v % 10;
}

void KitCounter::SetMode(std::uint8_t newMode, bool newBcd) {
    mode = newMode;
    bcd = newBcd;
    hasCount = loadPending = counting = done = false;
    nullCount = true;
    ce = 0;
    high = true;
    // A control word leaves mode 0 with OUT low and every other mode with OUT high; counting waits
    // for a new count.
    out = mode != Mode0;
}

void KitCounter::BeginCountWrite() {
    // Only mode 0 reacts here: OUT goes low and counting halts until WriteCount completes the
    // count.
    if (mode == Mode0) {
        counting = false;
        out = false;
    }
}

void KitCounter::WriteCount(std::uint32_t count) {
    cr = count;
    hasCount = true;
    nullCount = true;
    switch (mode) {
    case Mode0:
        out = false;
        [[fallthrough]];
    case Mode4:
        loadPending = true;
        break;
    case Mode2:
    case Mode3:
        // A running counter takes the new count at its next reload.
        if (!counting) loadPending = true;
        break;
    // The 8155's single square wave always starts over with the new count at the next pulse.
    case SingleSquare:
        loadPending = true;
        break;
    default: // Modes 1 and 5 wait for a trigger.
        break;
    }
}

void KitCounter::SetGate(bool level) {
    const bool rising = level && !gate;
    gate = level;
    // The gate level is kept even without a count, so a later rising edge is measured from it.
    if (!hasCount) return;
    if (mode == Mode2 || mode == Mode3) {
        if (!level) {
            // In modes 2 and 3 a low gate forces OUT high at once.
            out = true;
        } else if (rising) {
            loadPending = true;
            counting = false;
        }
    } else if ((mode == Mode1 || mode == Mode5) && rising) {
        loadPending = true;
    }
}

void KitCounter::Stop() {
    loadPending = counting = false;
    out = true;
}

void KitCounter::Advance(std::uint64_t k) {
    if (!hasCount || k == 0) return;
    const std::uint32_t m = Modulus();
    // A low gate in modes 0 and 4 still lets a pending load take place, but no pulse is counted. k
    // is not reduced, and the call returns.
    if ((mode == Mode0 || mode == Mode4) && !gate) {
        // The count is loaded, but does not count while GATE is low.
        if (loadPending) {
            loadPending = false;
            counting = true;
            nullCount = false;
            done = false;
            ce = N();
        }
        return;
    }
    if (!Enabled()) return;
    // The load itself uses one pulse. Square waves start with a high half of (N+1)/2 pulses: N = 5
    // gives 3 high and then 2 low.
    if (loadPending) {
        --k;
        loadPending = false;
        counting = true;
        nullCount = false;
        done = false;
        ce = N();
        high = true;
        if (mode == Mode1) out = false;
        if (mode == Mode2 || mode == Mode4 || mode == Mode5) out = true;
        if (mode == Mode3 || mode == SingleSquare) {
            out = true;
            ce = (N() + 1) / 2;
        }
        if (k == 0) return;
    }
    if (!counting) return;
    switch (mode) {
    case Mode0:
    case Mode1:
    case Mode4:
    case Mode5: {
        // Before the terminal count ce is the pulses left to it (1..m);
        // after it, the counting element, which wraps around.
        const bool strobe = mode == Mode4 || mode == Mode5;
        if (done) {
            if (strobe) out = true; // the strobe lasts one pulse
            // After the terminal count the element keeps wrapping modulo m: with ce = 0 and k = 2
            // it becomes 65534.
            ce = static_cast<std::uint32_t>((ce + m - k % m) % m);
        } else if (k >= ce) {
            done = true;
            // In strobe modes OUT is low only for the pulse that reaches the count (k == ce). A
            // larger k has already passed the strobe.
            out = strobe ? k != ce : true;
            ce = static_cast<std::uint32_t>((m - (k - ce) % m) % m);
        } else {
            ce -= static_cast<std::uint32_t>(k);
        }
        break;
    }
    case Mode2: {
        const std::uint32_t n = N();
        if (k < ce) {
            ce -= static_cast<std::uint32_t>(k);
        } else {
            // Reloads every n pulses: n = 4, ce = 4 and k = 6 give ce = 2. OUT is low only while
            // ce is 1.
            ce = n - static_cast<std::uint32_t>((k - ce) % n);
        }
        out = ce != 1;
        break;
    }
    case Mode3:
    case SingleSquare: {
        if (k < ce) {
            ce -= static_cast<std::uint32_t>(k);
            break;
        }
        k -= ce;
        const std::uint32_t n = N();
        const std::uint32_t h = (n + 1) / 2, l = n / 2;
        if (mode == SingleSquare) {
            // Once the high half ends, the low half of l pulses runs. At its end OUT stays high
            // and counting stops.
            if (high && k < l) {
                high = false;
                out = false;
                ce = l - static_cast<std::uint32_t>(k);
            } else {
                high = true;
                out = true;
                counting = false;
            }
            break;
        }
        if (l == 0) { // a count of 1 keeps OUT high
            high = out = true;
            ce = 1;
            break;
        }
        // The position within the period, measured from the start of the high half. For n = 5,
        // high with ce = 3, and k = 4, k becomes 1 and pos = 4. That is low with 1 pulse left.
        const std::uint64_t pos = ((high ? h : 0) + k) % n;
        high = pos < h;
        out = high;
        ce = static_cast<std::uint32_t>(high ? h - pos : n - pos);
        break;
    }
    default:
        break;
    }
}

std::uint64_t KitCounter::NextBoundary() const {
    if (!hasCount) return Never;
    if ((mode == Mode0 || mode == Mode4) && !gate) return Never;
    if (!Enabled()) return Never;
    // A pending load is always decided by the next pulse.
    if (loadPending) return 1;
    if (!counting) return Never;
    switch (mode) {
    case Mode0:
    case Mode1:
    case Mode4:
    case Mode5:
        // Strobe modes need one more pulse to end a low strobe. Otherwise OUT no longer changes
        // after the terminal count.
        if (done) return (mode == Mode4 || mode == Mode5) && !out ? 1 : Never;
        return ce;
    case Mode2:
        // OUT falls when ce reaches 1, that is after ce - 1 pulses. From 1, the next pulse reloads
        // and OUT rises.
        return ce > 1 ? ce - 1 : 1;
    default:
        return ce;
    }
}

std::uint64_t KitCounter::PulsesToChange() const {
    KitCounter s = *this;
    std::uint64_t total = 0;
    // Follows at most six boundaries on a copy. If OUT has not changed by then, it counts as
    // Never.
    for (int i = 0; i < 6; ++i) {
        const std::uint64_t b = s.NextBoundary();
        if (b == Never) return Never;
        s.Advance(b);
        total += b;
        if (s.out != out) return total;
    }
    return Never;
}

std::uint64_t KitCounter::PulsesToRise() const {
    KitCounter s = *this;
    std::uint64_t total = 0;
    // At most three changes of OUT are followed to find a rise.
    for (int i = 0; i < 3; ++i) {
        const std::uint64_t c = s.PulsesToChange();
        if (c == Never) return Never;
        s.Advance(c);
        total += c;
        if (s.out) return total;
    }
    return Never;
}

std::uint16_t KitCounter::Value() const {
    std::uint32_t v = ce;
    // Mode 3 counts down by two in each half.
    if (mode == Mode3) v = std::min<std::uint32_t>(2 * ce, Modulus());
    v %= Modulus();
    return static_cast<std::uint16_t>(bcd ? ToBcd(v) : v);
}

void KitTimer::Configure(std::uint64_t cpuHz, std::uint64_t clockHz) {
    // A zero rate becomes 1, so Ticks and TStateOfTick never divide by zero.
    cpuHz_ = cpuHz ? cpuHz : 1;
    clockHz_ = clockHz ? clockHz : 1;
}

void KitTimer::Restart(std::uint64_t tstates) {
    epoch_ = tstates;
    anchor_ = 0;
}

// floor(elapsed * clock / cpu) without overflow.
std::uint64_t KitTimer::Ticks(std::uint64_t tstates) const {
    const std::uint64_t d = tstates - epoch_;
    // Splits the interval to keep the product small. With a cpu of 3072000, a clock of 1536000 and
    // d = 5, it gives 2 ticks.
    return d / cpuHz_ * clockHz_ + d % cpuHz_ * clockHz_ / cpuHz_;
}

// The first T-state count at which tick has happened: ceil(tick * cpu / clock).
std::uint64_t KitTimer::TStateOfTick(std::uint64_t tick) const {
    const std::uint64_t whole = tick / clockHz_ * cpuHz_;
    // Rounds up, so the returned T-state is the first one at which Ticks reaches tick.
    const std::uint64_t part = (tick % clockHz_ * cpuHz_ + clockHz_ - 1) / clockHz_;
    return epoch_ + whole + part;
}

void KitTimer::SyncTo(std::uint64_t tstates) {
    if (tstates < epoch_) {
        // The machine's count went back (a restart the kit was not told of):
        // time starts again from there.
        Restart(tstates);
        return;
    }
    const std::uint64_t now = Ticks(tstates);
    // Nothing is advanced until a whole new tick has passed.
    if (now <= anchor_) return;
    const std::uint64_t rise = counter.PulsesToRise();
    // The rise is looked for from the old state, before Advance. Several rises in one interval
    // still add only one.
    if (rise != KitCounter::Never && rise <= now - anchor_) ++rises_;
    counter.Advance(now - anchor_);
    anchor_ = now;
}

std::uint64_t KitTimer::NextChange() const {
    const std::uint64_t k = counter.PulsesToChange();
    // Converts the pulse count, measured from the anchor, back to an absolute T-state count.
    return k == KitCounter::Never ? KitCounter::Never : TStateOfTick(anchor_ + k);
}

std::uint64_t KitTimer::NextRise() const {
    const std::uint64_t k = counter.PulsesToRise();
    return k == KitCounter::Never ? KitCounter::Never : TStateOfTick(anchor_ + k);
}
