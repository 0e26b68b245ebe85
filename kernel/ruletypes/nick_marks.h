// Nick marks along rules: the mark items that drawings for the die maker and
// the processed scan show for every nick of a cutting rule (a tick across the
// rule, a pair of edge ticks, a symbol from a design file, a tick with the
// nick's width written beside it, or a chord over the nick), chosen by nick
// width from a table the caller fills from its tooling set-up.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zdoc_tag;
struct zscandata;

constexpr int NICKMARK_FILE_LEN = 260;
// The rule type of every mark item.
constexpr int16_t NICKMARK_RULE_TYPE = 17;

// Mark kinds of a table entry.
enum znickmarkkind : int32_t {
    NICKMARK_TICK = 1,
    NICKMARK_EDGE_TICKS = 2,
    NICKMARK_SYMBOL = 3,
    NICKMARK_TICK_TEXT = 4,
    NICKMARK_SIZED_TICK_TEXT = 5,
    NICKMARK_SIZED_TICK = 6,
    NICKMARK_CHORD = 7,
};

// One entry: it serves nicks up to its width.
struct znickmarkentry {
    float width;
    int32_t kind;
    float tick_from;     // the tick's ends across the rule, to the left of its direction
    float tick_to;
    float text_size;
    float length_b;      // computed tick length a x width + b (kinds 5 and 6)
    float length_a;
    std::array<char, NICKMARK_FILE_LEN> symbol_file;   // zero-terminated (kind 3)
    uint8_t symbol_loaded;
    zitem* symbol;       // read on first use; owned by the entry
};

// The caller's table, sorted by ascending width.
struct znickmarktable {
    int32_t count;
    znickmarkentry* entries;
};

// Copies the symbol's file name into the entry; a name that does not fit
// leaves the entry without a file, so that its nicks get plain ticks.
// Returns false for such a name.
bool nickmark_symbol_file_set(znickmarkentry* entry, const char* name);
// Frees the symbols the entries have read.
void nickmark_table_release(znickmarktable* table);

// True for the crease-like rule types, whose nicks at a line's ends get no mark.
bool ruletype_is_crease_kind(int type);

// The rule-type sets of the crease tools, as range texts of a type-code filter:
// the crease-like types (those of ruletype_is_crease_kind), the cuts creases
// meet (in a design placed by another document the placed-design set), and
// the combined cut-and-crease kinds (ruletype_kind_is_combination).
constexpr const char* ruletypes_crease_like = "2,5..6,15,223,224,253..255";
constexpr const char* ruletypes_cut_like = "1,4,7,93..94,96,99,251";
constexpr const char* ruletypes_cut_like_placed = "1,3,4,7,99,251";
constexpr const char* ruletypes_combination = "4,5,6,15,254,255";
// True for a rule-type entry kind that cuts and creases at once.
bool ruletype_kind_is_combination(int kind);

// Whether the nick at the start (end 1) or the end (end 2) of the line goes on
// over the joint onto the neighbouring line with the same width and centre:
// 0 no, 1 yes and this line holds its centre, 2 yes and the neighbour does.
// The neighbour is the line before or after within the scan's section, or
// else in the chain (the line's own successor for end 2).
int nick_continues_on_neighbour(zscandata* scan, const zitem* chain, float scale, int end, const zitem* line);

// The marks of the nicks of one line, placed on it; the transform (or null)
// gives the scale between the line and the table's sizes. Mirror turns the
// marks along the rule.
zitem* nick_marks_of_line(zdoc_tag* doc, zscandata* scan, const zitem* chain, const zitem* line,
                          znickmarktable* table, const ztransform_tag* xform, bool mirror);
// The marks of every line of the list in list order; the list serves as the
// chain in which each line finds its neighbours.
zitem* nick_marks_of_list(zdoc_tag* doc, const zitem* list, znickmarktable* table, const ztransform_tag* xform,
                          bool mirror);
