// Emptying a scratch document: the geometry-tool commands that work on a
// document of their own drop its contents through here before they reuse it.

#pragma once

struct zdoc_tag;

// Frees the selected items, the congruent-section tracking, the explosion
// caches, the undo and redo history and the cached builtin lists; a document
// in use also loses its variables (pages released, the store as new) and its
// rule-type table and is no longer in use. Then its use count drops by one,
// its current position goes back to its root and its one-up layout context is
// switched off.
// Sets no message code.
void doc_contents_free(zdoc_tag* doc);
