#pragma once
// The table that names every token kind: the keywords of the scene language (COLOR and COLOUR
// sharing one kind), the punctuation characters, and the names of the kinds that no word
// spells. The tokenizer looks words up in it; messages name kinds through it.

#include <cstdint>

struct Keyword {
    int16_t Token_Number;  // a Token_Kind
    const char* Text;
};

constexpr int KEYWORD_COUNT = 167;
extern const Keyword Keyword_Table[KEYWORD_COUNT];

// The kind of the keyword a word spells, or -1 when it spells none. In the case-sensitive mode
// the word must match the upper-case text exactly; otherwise ASCII letters match either case.
// Only keyword entries take part: punctuation is never read as a word, and IDENTIFIER, FLOAT,
// STRING and End of File are names for messages, not words of the language.
int Find_Keyword(const char* word, bool ignore_case);
