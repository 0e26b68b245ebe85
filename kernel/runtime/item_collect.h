// Item collection for the copy and move commands: the items named by the
// command's references (a whole section, a line range, or what a processed
// scan with the command's item filter yields) are put into one item stream
// with new line numbers, converted on the way as the options ask.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zitemref;

// Holder of one positional reference: argument number, item stream, lines.
struct zargholder {
    int32_t arg;
    zitem* items;
    int16_t first;
    int16_t last;
};

// First and last line of positional argument n (0: the whole section 0..30000):
// values 2n - 1 and 2n of the positional arguments times 100, rounded; a last
// value of 1e10 or more gives 30000.
void optarg_line_range(int n, int16_t* first, int16_t* last);

// The commands whose handlers collect (their numbers set what the collector does).
constexpr int32_t COLLECT_CMD_COPY = 56;
constexpr int32_t COLLECT_CMD_COPYC = 57;
constexpr int32_t COLLECT_CMD_COPYD = 58;
constexpr int32_t COLLECT_CMD_DELETE = 70;
constexpr int32_t COLLECT_CMD_DUPLICATE = 91;
constexpr int32_t COLLECT_CMD_GEOMTOOL = 124;
constexpr int32_t COLLECT_CMD_GROUP = 132;
constexpr int32_t COLLECT_CMD_TRANSFORM = 349;

// Collects the items of the reference into the holder's stream: with whole,
// the whole section through the standard classes; with range, lines
// holder->first..last of a plain scan; otherwise what a processed scan with
// the command's item filter yields. mode set keeps the scan's line numbers.
// The global item filter is reset afterwards.
void opt_collect_items(const zitemref* ref, bool whole, bool mode, const ztransform_tag* xform,
                       bool range, zargholder* holder);
// One positional reference n into the holder (kind 0: a reference inside a
// placed design warns "WILNON"; kind 2: copies of the lines with a null item
// after each). Unless the command copies (COPYC, COPYD, DUPlicate,
// GEOMtool), the range is then deleted from the document.
void opt_get_ref_items(bool mode, int kind, int n, const ztransform_tag* xform, zargholder* holder);
// One holder per positional argument (holders[1..count]; without positional
// arguments holders[0] for the view's section), at most max_holders. When one
// fails, every stream filled so far is freed and *count is 0. A moving command
// collects every range before it cuts any; a line that several references
// into one section share goes to the first of them, and a reference that lies
// inside another's range, or holds another reference in its own, gives
// "USNNOT" before anything is cut.
void opt_get_positional_refs(bool mode, int kind, const ztransform_tag* xform,
                             zargholder* holders, int max_holders, int* count);
// The resolving half of opt_get_positional_refs alone: sets the code that it
// would set before collecting ("USNNOT" for a reference that does not
// resolve or, for a moving command, lies inside another's range), and
// changes nothing, so that a command may note its lines for undo only once
// the references are known to be taken.
void opt_positional_refs_check(int kind);
