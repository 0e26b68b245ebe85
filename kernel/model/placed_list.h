// The kernel's list of references to placed designs: designs of the current
// layout that are saved to files of their own after the layout, each given
// the side on which the layout places it. Each reference holds one use of
// its design.

#pragma once

struct zdoc_tag;

struct zplacedref {
    zdoc_tag* doc;
    zplacedref* next;
};

// The head of the kernel's list (process-wide).
zplacedref** placed_list();
// Appends a reference to the design and takes one use of it.
void placed_list_add(zdoc_tag* design);
// Notes a design that a one-up places as changed: it joins the list once
// (nothing for a null design or one already listed).
void design_change_note(zdoc_tag* design);
// Removes and frees the head of the list; the design's use is dropped and a
// design left with no use is freed. Nothing for an empty list.
void placed_list_pop(zplacedref** list);
// Drops every reference to a document that is being freed, without touching
// the document (called by the document's release, kernel/model/document.cpp).
void placed_list_forget(const zdoc_tag* doc);
// Pops every reference.
void placed_list_free(zplacedref** list);
