/*
 * Lookup lower-cases the word character by character and compares it with each mnemonic in table
 * order; it needs both to end together, and on a match it records the entry and its index.
 */
#include "isa/InstructionSet.h"

#include <cctype>

int InstructionSet::Lookup(std::string_view word) {
    if (word.empty()) return -1;
    for (int i = 0; i < EntryCount; ++i) {
        const char* m = kOpcodeTable[i].mnemonic;
        std::size_t k = 0;
        while (k < word.size() && m[k] != '\0' &&
               std::tolower(static_cast<unsigned char>(word[k])) == m[k])
            ++k;
        if (k == word.size() && m[k] == '\0') {
            current_ = &kOpcodeTable[i];
            currentIndex_ = i;
            return i;
        }
    }
    return -1;
}
