// Display lists and refresh boxes: the highlight lists of the interpreter
// state, the pending refresh box that tells the host which part of the view
// changed, the pooled box nodes of the change tracking, and the predicates
// that say whether a reference is shown in the current view. The kernel draws
// nothing: the display hook is an empty routine a drawing layer can replace.

#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/runtime/area_boxes.h"

struct zitem;
struct zitemref;
struct zseldata;
struct zviewdisplay;
struct zpickresult;

// A box node of a redraw list: the change tracking's pooled box record.
using zboxnode = zareabox;

// Frees every display list's items and sets the count to 0.
void displist_clear();
// When no refresh is pending and the current view and document are both
// displayed: clears the lists, empties the refresh box, marks a refresh pending.
void displist_begin();
// Ends a pending refresh at the reference's section: the hook is called, and
// when shown the lists are cleared and the refresh box becomes the section's
// (stroked) extent.
void displist_refresh_section(const zitemref* ref);
// Widens a pending refresh by the section item's box, or starts one with it.
void displist_refresh_add(zitem* section_item);
// Appends an item chain (taken over) to the first display list, opening it
// when there is none.
void displist_add_items(zitem* chain);
// Hands an item of the referenced section to the display hook (a placed
// reference hands a copy in the placement's frame). Does nothing unless
// displist_shown().
void item_display(const zitemref* ref, const zitem* item);
// Whether the current view and document are both displayed.
bool displist_shown();
// Key 0: the items of all display lists; else the items of the current
// document's item list whose type code is the key.
void displist_item_count(int key, int* count);

// True when the refresh box is empty (|xmin| not below 1e10).
bool refresh_box_is_empty(const zsize_tag* box);
// Widens the pending refresh box by the stroked extent of the reference's
// section, when the current view and document are displayed.
void refresh_box_add_section(const zitemref* ref);

zboxnode* refreshbox_new(zboxnode** out);
void refreshbox_release(zboxnode** node);
void refreshbox_list_release(zboxnode** list);
// With more than ten nodes unites all into the first; otherwise unites the
// first overlapping pair (the later into the earlier). True when it merged.
bool refreshbox_merge_step(zboxnode* list, bool* merged);
// Adds a box grown by 0.005 to a redraw list: with merge_all the list keeps
// one box; otherwise it joins the first node it overlaps (then the list is
// compacted) or becomes a new head node.
void boxlist_add(zboxnode** list, const zsize_tag* box, bool merge_all);
void boxlist_add_item(zboxnode** list, zitem* item, bool merge_all);

// A locked display refuses activation with "ADVERS"; clearing never fails.
void view_display_set_active(zviewdisplay* display, bool flag);
// Whether the reference is shown in the current view: the reference out and
// the depth (1 the view's own section, 0 an enclosing one, 2.. below it).
bool itemref_view_visible(const zitemref* ref, bool* visible, zitemref* out, int* depth);
// True without a line criterion; else the filter's last key-8 criterion decides.
bool filter_line_accepts(const zseldata* filter, int16_t line);
// Clears the point-found flag and frees the item copies of a pick.
void pickresult_free(zpickresult* pick);
// The box of two corners shrunk by a margin above 0.005; gives the other two
// corners (upper x, lower y) and (lower x, upper y).
void pick_box_corners(zcoord_tag* lower, zcoord_tag* upper, float margin, zcoord_tag* c1,
                      zcoord_tag* c2);

// Switches the display's draw mode on or off; switching on a display that is
// locked (busy) sets "ADVERS" and changes nothing.
void display_mode_set(zviewdisplay* display, bool on);
