/*
 * Keeps symbols in parallel arrays in definition order, with two hash indexes: exact name to the
 * first index of that name, and lower-cased name to that index, or -1 once two different exact
 * names fold alike. Lookup and LookupAnyCase report their result through LastValue and LastIndex.
 */
#include "asm/SymbolTable.h"

#include "isa/Ascii.h"

bool SymbolTable::Add(std::string_view name, std::uint16_t value, Kind kind) {
    if (count_ >= Capacity) return false;
    names_[count_].assign(name);
    values_[count_] = value;
    kinds_[count_] = kind;
    // The first definition wins a lookup, as a scan in definition order would.
    const bool fresh = index_.try_emplace(std::string_view(names_[count_]), count_).second;
    if (fresh) {
        const auto [it, added] = folded_.try_emplace(ascii::Lower(name), count_);
        // Only new exact names reach here, so a repeated name never marks its folded form
        // ambiguous; Loop then LOOP sets the folded entry to -1.
        if (!added) it->second = -1;
    }
    ++count_;
    return true;
}

bool SymbolTable::Lookup(std::string_view name) {
    const auto it = index_.find(name);
    if (it == index_.end()) return false;
    lastValue_ = values_[it->second];
    lastIndex_ = it->second;
    return true;
}

bool SymbolTable::LookupAnyCase(std::string_view name) {
    if (Lookup(name)) return true;
    ascii::LowerInto(name, foldScratch_);
    const auto it = folded_.find(foldScratch_);
    if (it == folded_.end() || it->second < 0) return false;
    lastValue_ = values_[it->second];
    lastIndex_ = it->second;
    return true;
}

void SymbolTable::Clear() {
    index_.clear();
    folded_.clear();
    for (int i = 0; i < count_; ++i)
        names_[i].clear();
    count_ = 0;
}
