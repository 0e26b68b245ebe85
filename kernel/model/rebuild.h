// Rebuild of parametric designs: a standard design is rebuilt by replaying
// its command log with new parameter values. rebuild_begin empties the
// design's layers and detaches its log; the caller replays the logged lines;
// rebuild_end keeps the rebuilt design or puts the old one back. The user
// font codes are compacted for the replay and given back afterwards, and
// PASTEINIT refills a design's layers from the sections under ":REBUILD".

#pragma once

#include <cstdint>

#include "KVDLib/kvdlib_types.h"
#include "kernel/core/geom_types.h"
#include "kernel/model/cmd_log.h"

struct zdoc_tag;
struct zview_tag;
struct zitemtree;

constexpr int FONTMAP_MAX = 272;
constexpr int REBUILD_LAYERS_MAX = 101;   // layer 0 (":S:U") and overlays 1..100

// Old user font codes and the codes they were compacted to (pair i).
struct zfontmap {
    int32_t count;
    int32_t old_codes[FONTMAP_MAX];
    int32_t new_codes[FONTMAP_MAX];
};

// The work record of one rebuild, owned by the caller.
struct zrebuild {
    zlogreader reader;                              // the detached log
    zoverlaysused overlays;                         // the design's overlay table
    int32_t current_overlay;                        // "CUROL"
    zitemtree* layers[REBUILD_LAYERS_MAX];          // saved contents of layer n
    zitemtree* layer_sd;                            // saved contents of ":S:D"
    zcoord_tag cur_point;                           // the view's position
    zitemtree* cur_section;
    int16_t cur_line;
    zfontmap fonts;
};

// Starts a rebuild: "TYPES." is kept in "TTYPS.", the redo list dropped, the
// user fonts compacted, the log detached into the record and every layer
// emptied into it. Returns 1; 0 when the design has no log (nothing detached,
// the layers untouched); 2 when a layer section cannot be found (the lookup's
// code stays; what was done is not undone).
int rebuild_begin(zdoc_tag* doc, zview_tag* view, zrebuild* rb);
// Ends a rebuild: mode 0 keeps the rebuilt design (layers of class 11 get
// their old contents back) and its new log; mode 1 puts the old layers (a
// layer section the replay deleted is made again), the old log, the view's
// position, "ZNOL", "TYPES." and the font codes back. The record's saved
// contents are freed. Returns what deleting "TTYPS." returns.
int rebuild_end(zdoc_tag* doc, zview_tag* view, int mode, zrebuild* rb);

// Renumbers the user font codes (41..79) of the texts and dimensions of the
// design in order of use from 41, keeping the pairs in the map; font entries
// with equal face and file names share one code, entries no longer used are
// deleted, and the font table is reloaded. With drop_colours the colour
// entries "TYPES.C%d." go when no print-item section uses a colour class.
void fonts_compact_user(zdoc_tag* doc, zfontmap* map, bool drop_colours);
// The compaction with an empty map and without the colour check.
void fonts_renumber_user(zdoc_tag* doc);
// The compacted code of one old code (a new pair when the code is new).
int font_map_user_code(zdoc_tag* doc, int code, zfontmap* map);
// Gives the texts and dimensions their old codes back and reloads the fonts.
void fonts_restore_user(zdoc_tag* doc, const zfontmap* map);

// PASTEINIT: the contents of ":REBUILD:S" and ":REBUILD:O%d" replace those of
// ":S" and ":O%d" for the layers both have; stops at the first layer missing
// under ":REBUILD" (no code) or in the design (the lookup's code).
void cmd_pasteinit(zdoc_tag* doc);
