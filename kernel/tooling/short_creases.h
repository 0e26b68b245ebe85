// Short creases: creases stopped short of the cuts they meet (SHORTCRE), and
// the sorting of a section's lines of one rule type into a sub-section of
// their own that the reverse-line commands share.
#pragma once

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemref;
struct zitemtree;
struct zseldata;

// Sorts the entries of ref's section into two new sub-sections of it: its
// lines and beziers of the rule type into `name` on line 200 and everything
// else into "OTHERS" on line 100 (entries keep their line numbers). The new
// nodes go out through typed and others (either may be null); the section
// before and after is recorded for undo. False, with nothing changed, when
// the section is missing.
bool crease_section_split(const zitemref* ref, zitemtree** typed, zitemtree** others, int type,
                          const char* name);

// The item without length l at each end: the part from parameter l/L to
// 1 - l/L of its curve form (L its length); unchanged when 2 l exceeds L.
void crease_trim_ends(zitem* item, float l);

// LENgth form: the creases (rule type 2) of the section are split off into
// "CREASES" and every line or bezier of rule type 2 or 223 there loses l at
// each end.
void shortcre_length(zdoc_tag* doc, const zitemref* ref, float l);

// The options of the document and picked forms, widths in millimetres.
struct zshortcreopts {
    bool has_bridge;      // BRIWIDTH
    bool has_nick;        // NICKWIDTH
    bool has_lengths;     // LENgths (replaces NICKWIDTH as the nick base)
    bool has_times;       // TIMes
    float bridge;
    float nick;           // NICKWIDTH or LENgths, 0 when neither
    float t1, t2, t3;     // factors of the caliper, the rule's thickness, the caliper again
    int gap_mode;         // 0 without GAP, 1 for GAP alone, else its value
    const zseldata* item_filter;   // its line ranges limit the cuts GAP 1 measures to (null: all)
};

// The thickness of a crease rule in millimetres: the width its user rule type
// (41..79) stores, else that of its pointage.
float crease_rule_thickness(zdoc_tag* doc, const zitem* item);

// True for the rule types treated as creases: the crease-like set and the
// user types whose entry generates one of the combined kinds.
bool crease_type_is(zdoc_tag* doc, int type);

// Gives the crease K (a line or arc in the document's coordinates) the end
// treatment: the document's crease lines along K are its pieces; their gaps
// and the new end gaps (start/end bridge and nick widths; below 0.005 none;
// a negative start nick width keeps every piece's own nicks) are merged along
// K and shared out again as explicit per-width patterns. Each changed piece
// is announced before and after. "UITBUF", with nothing changed, when a
// piece's section path exceeds 255 characters. Returns the pieces changed.
int crease_ends_apply(zdoc_tag* doc, const zitem* crease, float search, int mode, float bridge_start,
                      float bridge_end, float nick_start, float nick_end);

// Document form: every run of connected creases of the document, cut where
// cuts cross it, gets a bridge and a nick at each of its ends, sized from
// the options, the caliper ("CAL") and the crease rule's thickness.
// Returns the number of runs treated.
int shortcre_document(zdoc_tag* doc, const zshortcreopts& opts);

// The width the treated (start) end of the crease needs so that it keeps a
// clearance of h from the nearest cut crossed by a ray cast back along it
// from h: h for a square cut or none, more for an oblique one. The line
// ranges of items, when given, limit the cuts.
float crease_gap_to_cut(zdoc_tag* doc, const zitem* crease, float h, const zseldata* items = nullptr);

// Picked form on one crease end: the end nearer the point (the far end when
// the point projects beyond half the crease, or beyond the middle of the
// outline) gets the new widths by the mode (1 nick given, 2 bridge given, 3
// both, 0 LENgths) and GAP mode; the other end keeps its own. With an
// outline section (its lines of the channel types forming a closed chain;
// none: nothing is changed) GAP 2 measures to the middle of its end cap, and
// LENgths moves the cap to the new width and refills the section. False on a
// message code.
bool shortcre_pick(zdoc_tag* doc, zitem* crease, const zshortcreopts& opts, int mode, float bridge, float nick,
                   const zcoord_tag& from, zitemtree* outline);

// The picked form from the options: a bare line number (with its section
// path) needs FROm ("UIDMIS"); a line holding a section gives "UILINV".
// ITEMREF names the channel outline (a section, or the section of the line
// it names); without it GAP 2 and LENgths look for the outline around the
// treated end.
void shortcre_picked_cmd(zdoc_tag* doc, const zshortcreopts& opts);

// SHORTCRE (command 327).
void shortcre_cmd();
