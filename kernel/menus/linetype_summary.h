// Line-type summary of the current document: the rule types its cutting and
// creasing lines use, standard codes first (with their pointages in mode 2),
// then user rule types by name, with total lengths and costs. The report
// tables and the line-type builtins read it by a 1-based entry index.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct zdoc_tag;

struct zlinetypecache {
    zdoc_tag* doc;                    // document it was built for
    int32_t serial;                   // ... and that document's serial
    int32_t mode;                     // 1 by generic type, 2 by name
    std::vector<std::string> names;   // user rule types, ascending
    std::vector<zdoc_tag*> name_docs; // document of each named entry
    std::vector<int32_t> name_codes;  // rule-type code of each named entry
    std::vector<int32_t> codes;       // standard codes, ascending
    std::vector<int32_t> pointages;   // pointage of each standard entry (mode 2)
};

// What an entry of the summary stands for.
struct zlinetypeentry {
    int32_t code;
    bool pointage_matters;   // mode 2: the code occurs with more than one pointage
    int32_t pointage;
    zdoc_tag* doc;           // the document of a named entry, else null
    std::string name;
    float rule_height;       // TYPES.TP<k>.RULHT of a named entry
    float rule_cost;         // TYPES.TP<k>.RCOST
};

// The summary of the current document in that mode (1 or 2), built when the
// one held is for another document or mode; null without a current document.
const zlinetypecache* linetype_cache_get(int mode);
// Entry index (from 1: the standard entries, then the named ones); false
// for an index below 1 or past the end.
bool linetype_entry(int index, int mode, zlinetypeentry* out);
// The display text of an entry: its name, the code's rule-type label or
// "type <code>", with " pointage <n>" when the pointage matters. "UIDVAL"
// and false for an index out of range.
bool linetype_text(int index, int mode, std::string* text);
// Total length (what 1, in document units) or cost (what 2) of the lines of
// an entry. "UIDVAL" and false for an index out of range or a cost asked of
// an entry without a document.
bool linetype_measure(int what, int index, int mode, float* result);
// Drops the summary held.
void linetype_cache_free();
