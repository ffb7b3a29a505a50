#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

// Labels and .equ constants: 1024 symbols in order of definition, names
// compared exactly (Loop and LOOP are two symbols). The index only speeds up
// the exact-name lookup.
class SymbolTable {
public:
    static constexpr int Capacity = 1024;

    SymbolTable() = default;
    SymbolTable(const SymbolTable&) = delete; // the index points into names_
    SymbolTable& operator=(const SymbolTable&) = delete;

    enum class Kind : std::uint8_t { Constant, Label };

    // False when the table is full. Duplicates are the callers' concern.
    bool Add(std::string_view name, std::uint16_t value, Kind kind = Kind::Constant);
    bool Lookup(std::string_view name);
    // Lookup, or else the one symbol whose name matches without regard to
    // letter case (none when two or more do). Sets LastIndex() too.
    bool LookupAnyCase(std::string_view name);
    int LastIndex() const { return lastIndex_; }
    // SET symbols take a new value where they are redefined.
    void SetValue(int i, std::uint16_t value) { values_[i] = value; }
    void Clear();

    int Count() const { return count_; }
    std::uint32_t LastValue() const { return lastValue_; }
    const std::string& Name(int i) const { return names_[i]; }
    std::uint16_t Value(int i) const { return values_[i]; }
    // A label (an address in the program) or an .equ constant.
    Kind KindOf(int i) const { return kinds_[i]; }

private:
    std::string names_[Capacity];
    std::uint16_t values_[Capacity] = {};
    Kind kinds_[Capacity] = {};
    int count_ = 0;
    std::uint32_t lastValue_ = 0;
    int lastIndex_ = -1;
    std::unordered_map<std::string_view, int> index_; // views into names_
    // Lower-cased name -> the one symbol of that name, or -1 for several.
    std::unordered_map<std::string, int> folded_;
    std::string foldScratch_;
};
