// The readers of foreign files that the restore of a file hands a document
// to by its kind. They live above this folder (kernel/exchange), which fills
// the hooks from exchange_hooks_install.

#pragma once

struct zdoc_tag;
struct searchlistnode;
struct iofnptrs;

// Each reader reads the stream fns when it is given (the stream the restore
// itself reads, at its start) and the file otherwise.
struct zimport_hooks {
    // A DXF (4), ELCEDE (10) or converter (14) file named by the document,
    // with the tuning file name handed to the reader (may be empty).
    void (*cad)(zdoc_tag* doc, int kind, const iofnptrs* fns, const char* tuning);
    // An HPGL plot named by the document; flat and arrange as the import's.
    void (*hpgl)(zdoc_tag* doc, const iofnptrs* fns, bool flat, bool arrange);
    // A PostScript, EPS or Illustrator file named by the document, found
    // through the search folders when given; with layout set the drawing
    // becomes a layout of overlays.
    void (*epsf)(zdoc_tag* doc, const searchlistnode* dirs, const iofnptrs* fns, bool layout);
    // An ASHL drawing named by the document, steered by the tuning file
    // (empty: the built-in tuning); code (7 bytes) gets its message code.
    void (*ashl)(zdoc_tag* doc, const char* tuning, char* code);
    // Non-zero when the name's extension is one of a 3D model file (".sat",
    // ".stp" and the like): such a file is not read, the document becomes
    // an empty 3D workspace.
    int (*model_kind)(const char* name);
};
extern zimport_hooks import_hooks;
