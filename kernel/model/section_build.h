// Section trees from item lists: a list of items becomes the content of a new
// section, numbered from line 100 or keeping the items' own line numbers. The
// items are moved into the tree (the list is consumed).

#ifndef KVD_KERNEL_MODEL_SECTION_BUILD_H
#define KVD_KERNEL_MODEL_SECTION_BUILD_H

struct zdoc_tag;
struct zitem;
struct zitemtree;

// A new tree holding the list: the first item at line 100, each next one step
// higher (step 0: 100 up to 299 items, 10 up to 2,999, else 1). An empty list
// gives a null tree. Items that would pass line 30000 are freed and "UILSPA" set.
void section_build(zdoc_tag* doc, zitem* list, int step, zitemtree** out);
// section_build in the current document.
void section_build_cur(zitem* list, int step, zitemtree** out);
// A tree in which every item keeps its own line number.
void section_build_keep_lines(zdoc_tag* doc, zitem* list, zitemtree** out);

#endif
