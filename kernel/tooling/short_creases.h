// Short creases: creases stopped short of the cuts they meet (SHORTCRE), and
// the sorting of a section's lines of one rule type into a sub-section of
// their own that the reverse-line commands share.
#pragma once

struct zdoc_tag;
struct zitem;
struct zitemref;
struct zitemtree;

// Sorts the entries of ref's section into two new sub-sections of it: its
// lines and beziers of the rule type into `name` on line 200 and everything
// else into "OTHERS" on line 100 (entries keep their line numbers). The new
// nodes go out through typed and others (either may be null). False, with
// nothing changed, when the section is missing.
bool crease_section_split(const zitemref* ref, zitemtree** typed, zitemtree** others, int type,
                          const char* name);

// The item without length l at each end: the part from parameter l/L to
// 1 - l/L of its curve form (L its length); unchanged when 2 l exceeds L.
void crease_trim_ends(zitem* item, float l);

// LENgth form: the creases (rule type 2) of the section are split off into
// "CREASES" and every line or bezier of rule type 2 or 223 there loses l at
// each end.
void shortcre_length(zdoc_tag* doc, const zitemref* ref, float l);

// SHORTCRE (command 327).
void shortcre_cmd();
