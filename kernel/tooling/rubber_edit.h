// Edits of rubber pieces with copies: the piece a command works on, its
// shifted, mirrored and turned copies in its type section, the list of
// copies kept while the command runs, and the rebuild of the piece (with its
// separators) and of its copies afterwards.

#pragma once

#include <vector>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zrefitem;
struct zrefset;

// One copy of a piece: the transform carrying the piece onto it and its
// line in the type section.
struct zrubcopy {
    ztransform_tag xform;
    int line;
};

// Longest piece path a command text may name.
constexpr int RUBBER_PIECE_PATH_MAX = 131;

// The copies of the piece under the first c orientations (identity, x
// mirrored, y mirrored, both; all four from 3 on), in line order.
std::vector<zrubcopy> rubber_piece_copies(zdoc_tag* doc, int orientations, zitemtree* piece);
// Notes the type sections and keeps the non-identity copies of the piece.
void rubber_piece_edit_begin(zdoc_tag* doc, zitemtree* piece);
// True while copies of an edited piece wait for their update.
bool rubber_copies_pending();
// Empties the pending copy list (every exit of an editing command).
void rubber_copies_clear();
// Rebuilds the piece, repeats it onto the pending copies, refreshes the
// layout names and notes the type sections.
void rubber_piece_update(zdoc_tag* doc, zitemtree* piece);
// The piece path named in the text after "word " ("(:RUBBER:RT...," up to
// the comma, cut at its fourth colon's last colon); false when absent, too
// long or without the comma.
bool rubber_piece_path_of_text(const char* text, int length, const char* word, char* path, int path_size);
// As above on the current command text; begins the edit of the piece found.
zitemtree* rubber_piece_of_command(zdoc_tag* doc, const char* word, char* path, int path_size);
// The piece that the referenced items of the three sets lie in (one piece:
// every readable rubber reference of the same type and piece number); begins
// its edit. Null, with an empty path, when they name none or disagree.
zitemtree* rubber_piece_of_refs(zdoc_tag* doc, const zrefset* whole, const zrefset* start, const zrefset* end,
                                char* path, int path_size);
// The items matching the item of the section in each copy of its piece
// (orientations from the "ONEUP" value, else all four): one record per copy
// holding the tree's own item, the section holding it and the copy's
// transform. Free with rubber_copy_items_free (the items stay in the tree).
zrefitem* rubber_copy_items_of_item(zdoc_tag* doc, zitemtree* section, const zitem* item);
void rubber_copy_items_free(zrefitem** list);
// Renames the layout pieces of the section's type and above, with notes.
void rubber_layout_names_of_piece(zdoc_tag* doc, zitemtree* section);
