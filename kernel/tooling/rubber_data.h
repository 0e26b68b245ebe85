// The ejection-rubber data of a document: the rubber tooling keeps its work
// data hung on the document, and the workspace model frees it with the document.

#pragma once

struct zdoc_tag;

struct zrubberdata {
    void* profiles;     // rubber profiles (owned by the tooling code)
    void* channels;     // counter-plate channels
};

zrubberdata* rubber_data_new(zdoc_tag* doc);
// Frees the document's ejection-rubber data when present and clears the link.
void rubber_data_free(zdoc_tag* doc);
