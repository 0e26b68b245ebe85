// Tool groups of a sample table: every rule of an output section gets the
// code of the tool the user's tool map gives it (perforated rules cut into
// their pieces, texts into strokes), and at the end every item is sorted by
// that code into the fixed group sections the table's driver reads.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitem;
struct zitemref;
struct zitemtree;
struct zcodegroups;
struct zsampleoptparams;

// Group sections are made with this class.
constexpr int16_t SAMPLE_GROUP_CLASS = 1000;

// Output codes of the sample table.
enum zsamplecode : int16_t {
    SCODE_CUT = 1,
    SCODE_CREASE = 2,
    SCODE_PERF = 3,
    SCODE_PART_DEPTH = 4,
    SCODE_GLUE_ASSIST = 7,
    SCODE_REVERSE_CREASE = 8,
    SCODE_REVERSE_PART_DEPTH = 9,
    SCODE_NICK = 17,
    SCODE_STRIPPING = 93,
    SCODE_CARRIER = 94,
    SCODE_SCRAP_KNIFE = 96,
    SCODE_EDGE_OF_SHEET = 98,
    SCODE_KNIFE = 120,
    SCODE_PART_KNIFE = 121,
    SCODE_CREASE_WITH = 122,
    SCODE_CREASE_CROSS = 123,
    SCODE_REVERSE_CUT = 128,
    SCODE_RCREASE_WITH = 129,
    SCODE_RCREASE_CROSS = 130,
    SCODE_COUNTER_KNIFE = 131,
    SCODE_ROUTER_WITH = 132,
    SCODE_ROUTER_CROSS = 133,
    SCODE_COUNTER_PEN = 134,
    SCODE_VCREASE = 135,
    SCODE_VCUT = 136,
    SCODE_DRILL = 137,
    SCODE_RVCREASE = 138,
    SCODE_SIZE_ONLY = 215,
    SCODE_SECOND_HEIGHT = 223,
    SCODE_MATRIX = 224,
    SCODE_2H_WITH = 225,
    SCODE_2H_CROSS = 226,
    SCODE_2H_PART = 265,
    SCODE_2H_REVERSE = 266,
};

// The tool-map entry (0 to 26) a rule code of a line looks up, -1 when the
// code has none of its own.
int sample_rule_entry(int code);
// The pieces of a perforated rule of length L: piece length l, gap g, code m
// of the pieces and o of the base (0 none); tool 10 adds a whole base copy,
// tool 9 the base between the pieces. Consumes the item and returns the
// pieces; a period of nothing (l + g at most 0.005, or l at most 0) gives the
// item back whole with code m.
zitem* sample_rule_pieces(zitem* item, int tool, float l, float g, int16_t m, int16_t o);

// The annotation (consumed) exploded into items of the code: texts stay
// texts in the default font without a font (text option 1, arrows, a font
// code the document does not know) or with option 0; with option 2 or more
// they become the glyph strokes of their font, outlined at 0.08 of their
// size except with option 3.
zitem* annotation_strokes(zdoc_tag* doc, int text_option, zitem* item, int16_t code);
// Rewrites every rule of the section into its tool code through the tool map
// of the options: user rule types expanded in sample mode, perforated rules
// cut into pieces, annotations exploded (texts kept or stroked by the text
// option). Code 13 rules go to the code groups under code 27.
void sample_tools_assign(const zsampleoptparams* options, const zitemref* section, zcodegroups* groups);

// A notch entry of the notch list: a copy of a V-notch or re-compensation rule
// whose pointage holds its side (plus 2 for re-compensation) and, for notches
// with a side point, whose arc centre field holds that point.
// The entry the item lies on, or null.
const zitem* notch_match(const zitem* item, const zitem* notches);
// Both ends of the cut move by the entry's side vector.
void vcut_shift(const zitem* entry, zitem* item);
// With grain (first code) when the tangents at both ends lie within the
// grain angle (sine given) of the grain axis (x for grain 2, else y).
int16_t crease_grain_class(const zitem* item, int grain, float sine, int16_t with, int16_t cross);
// Resequences a group keeping each text at its place in the walk; an empty
// group stays empty.
void group_sequence(zdoc_tag* doc, zitem** list);
// The V-crease list joined into chains (pieces that continue each other in
// their own direction, tangent neighbours merged), then a copy of every
// horizontal notch that no V-crease covers appended to it.
void vcrease_chains_build(zdoc_tag* doc, const zitem* notches, zitem** vcreases);
// Replaces the content of the section by the group sections of the table,
// each of class 1000; when nothing cut-like is met the section stays as it
// was. creases and reverse say which crease groups are resequenced.
void rules_to_output_groups(const zsampleoptparams* options, const zitemref* section, bool creases, bool reverse,
                            const zitem* notches);

// The sample tool table the special-rule expansion reads in sample mode,
// loaded from the options.
void sample_settings_load(const zsampleoptparams* options);

// The section emptied and filled again with the list (nothing when it is
// null), at most limit items to a sub-section.
void section_refill(zdoc_tag* doc, zitemtree* section, zitem* list, int limit);
