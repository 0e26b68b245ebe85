// Option groups: which option keywords each command accepts. Every keyword
// belongs to a set of the 66 groups and every command accepts a set of groups;
// a command accepts a keyword when the two sets share a group.
#pragma once

#include <cstdint>

constexpr int OPTION_GROUP_COUNT = 66;

// A set of group numbers 0..65 in three 32-bit words.
struct zgroupset {
    uint32_t words[3];
};

// Group sets of the keywords 0..290 and accepted sets of the commands 0..376.
extern const zgroupset keyword_groups[291];
extern const zgroupset command_groups[377];

inline bool groupset_has(const zgroupset& set, int group)
{
    return group >= 0 && group < OPTION_GROUP_COUNT && ((set.words[group >> 5] >> (group & 31)) & 1u) != 0;
}

inline bool groupsets_meet(const zgroupset& a, const zgroupset& b)
{
    return ((a.words[0] & b.words[0]) | (a.words[1] & b.words[1]) | (a.words[2] & b.words[2])) != 0;
}

// True when the command (0..376) accepts the keyword (0..290); false for
// numbers out of range.
bool command_accepts_keyword(int command, int keyword);
