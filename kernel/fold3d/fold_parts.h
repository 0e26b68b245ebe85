// The fold model as a workspace file stores it: the records a restore reads
// back (sources with their face meshes, link pairs, base records, position
// lists, the glue list, per-design values), the writers of the fold parts of a
// save and their readers. Both sides follow the feature set of the writer
// version in the file's header, so a file reads back to what was saved.
#pragma once

#include <cstdint>

#include "kernel/geom/coord3.h"

struct zdoc_tag;
struct zfoldmodel;
struct zfolddesign;
struct zgluearea;
struct zplacedlist;
struct zwsfile;
struct zitem;
struct zitemtree;

// Four values and four words carried with a face or a design. The words are
// written in the order second, first, third, fourth.
struct zlinkblock {
    float v[4];
    uint32_t w[4];
};

// A face record of a source: a face mesh with its polygons and an optional
// set of extra points.
struct zfacerec {
    int32_t npoints;
    zcoord3* points;           // npoints (malloc)
    float* pairs;              // two values per point, or null
    int32_t nindex;
    uint32_t* index;           // nindex (malloc)
    int32_t npolys;
    uint32_t* polys;           // npolys + 1 offsets into index, the last nindex (malloc)
    zlinkblock link;
    float values[3];
    uint16_t face_number;      // the design face it meshes; 0 unnumbered
    int32_t nset;
    zcoord3* set;              // the point set (malloc), or null
    zfacerec* next;
};

// An edge record of a source.
struct zedgerec {
    uint16_t code;
    float v[5];
};

// A source of folded designs: the meshes of its faces and its edges.
struct zfoldsource {
    uint16_t word1;
    uint16_t word2;
    char name[256];
    int32_t nfaces;
    zfacerec* faces;
    int32_t nedges;
    zedgerec* edges;           // malloc
    uint8_t has_frame;         // a frame came with the name
    ztransform3d frame;
    zfoldsource* next;
};

// A pair of linked designs by their 1-based places in the model's chain.
struct zwspairrec {
    uint16_t first;
    uint16_t second;
    zwspairrec* next;
};

// A base record of the fold model.
struct zfoldbase {
    float v[14];
    uint16_t word;
    uint8_t bytes[8];
    char name[256];
    uint8_t placed;            // the three values below are set
    float place[3];
    zfoldbase* next;
};

// A record of a position list: its tag, the design's 1-based place in the
// model's chain, a face or fold index, a word and up to four values.
// has_value 0 on a fold-angle record (tag 101) stores the flat angle pi.
// The reader keeps a position list as a growing array, where next stays
// null; records taken one at a time from their pool are chained through it.
struct zwsfoldrec {
    uint8_t tag;
    uint8_t has_value;
    uint16_t index;
    int32_t design;
    uint16_t word;
    float v[4];
    zwsfoldrec* next;
};

// A layer of a design's board build-up.
struct zboardlayer {
    float value;
    float value2;
    uint32_t count;
    char name[260];            // at most 259 bytes; the file holds 255
};

// A member of a node of a linked design: a design by its 1-based place in
// the model's chain, a code (a face index for the members of the second
// kind) and a value, with two more values (four for the second kind) in the
// second extended form.
struct zlinkedmember {
    uint16_t design;
    uint16_t code;
    float value;
    float extra[4];
};

// A member of the third kind of a node: a design, twelve values and a flag.
struct zlinkedpoint {
    uint16_t design;
    float v[12];
    uint8_t flag;
};

// A node of one of the two chains of a linked design. The members of the
// second and third kind and the value exist only in the extended forms.
struct zlinkednode {
    uint16_t nmembers;
    uint16_t nmembers2;
    uint16_t npoints;
    float value;
    zlinkedmember* members;    // nmembers (malloc)
    zlinkedmember* members2;   // nmembers2 (malloc)
    zlinkedpoint* points;      // npoints (malloc)
};

// A linked design: designs moved together, named, with a code and a text
// for each member and two chains of nodes.
struct zlinkeddesign {
    uint16_t nmembers;
    float value;
    char name[256];
    uint8_t* codes;            // nmembers (malloc)
    char (*texts)[256];        // nmembers (malloc)
    uint16_t nnodes[2];
    zlinkednode* nodes[2];     // nnodes[i] each (malloc)
    zlinkeddesign* next;
};

// The values of a folded design that only the workspace file carries.
struct zdesignstore {
    uint8_t flag;
    uint8_t byte2;
    uint8_t byte3;
    uint8_t is_base;
    zfoldsource* source;       // the source whose meshes it uses, or null
    zlinkblock link1;
    zlinkblock link2;
    float r1, r2, r3;
    char names[3][260];        // the board names (the file holds 255 bytes)
    uint8_t counts[7];         // layers a, layers b, third-layer flag, four further counts
    float build[3];
    zboardlayer* layers;       // a + b (+ 1 with the flag) (malloc)
    zboardlayer* layers_b;     // b second records (malloc)
    uint32_t value105;
    uint8_t has116;
    uint32_t value116;
    float real108;
    uint8_t flag114;
    uint16_t word111;
    uint16_t w113[3];
    float r113;
};

// The store of a design, made on first use.
zdesignstore* folddesign_store(zfolddesign* design);
void designstore_free(zdesignstore** store);
// Everything the model holds for the file: sources, pairs, bases, position
// lists and the glue list with its areas; the view becomes empty.
void foldmodel_stored_release(zfoldmodel* model);

zfoldsource* foldsource_append(zfoldmodel* model);
zfacerec* facerec_append(zfoldsource* source);
zlinkeddesign* linkeddesign_append(zfoldmodel* model);
// Frees the model's linked designs.
void linkeddesigns_free(zfoldmodel* model);
// Appends to a position list, growing it by 100 entries at a time.
zwsfoldrec* posrec_append(zwsfoldrec** list, int32_t* count, int32_t* capacity);
// Appends to the model's glue list, growing it by 100 entries at a time.
void foldmodel_glue_append(zfoldmodel* model, zgluearea* area);

// The feature level of a writer version: 1 for a file of this writer's
// version scheme (4000 + 10 x release) or writer versions 10800 and above
// (all features); otherwise writer version / 10 - 400.
int fold_file_features(int version);

// ---- Save

// Before the file is made: checks the model against the limits of the file
// ("UILSPA" for more than 20 non-base designs of distinct sources in fold-save
// mode 2, "UITBUF" for a board or layer name longer than 255 bytes) and
// selects the designs written; sets "FOLD.NBASES" in mode 2.
void fold_bases_prepare(zdoc_tag* doc, int fold_mode);
// The selection rule of the last fold_bases_prepare: a design with a source
// or faces is written when every design is, or when it is a base.
bool design_written(const zfolddesign* design);
// The kinds of the fold parts, in table order; format_1100 set when numbered
// face records of a source are out of sequence. Returns the count.
int fold_save_part_kinds(zdoc_tag* doc, int16_t* kinds, bool* format_1100);
// Writes the fold parts at the output position in the order of the kinds.
void fold_parts_write(zdoc_tag* doc, zwsfile* ws, zplacedlist* list);
// The fold-model part alone: the sources the written designs use, the link
// pairs between written designs, the designs, then (from the counted form on)
// the base records and the view.
void fold_model_write(zdoc_tag* doc, zwsfile* ws, zplacedlist* list);
// The record pieces, placed at p: a frame (12 reals, the 3x3 part column by
// column, then the translation) and a link block (4 reals, then the second,
// first, third and fourth word). Each returns the byte after the piece.
uint8_t* frame_write(uint8_t* p, const ztransform3d& m);
uint8_t* linkblock_write(uint8_t* p, const zlinkblock& b);

int facepoints_count(zdoc_tag* doc);
bool face_numbers_out_of_sequence(zdoc_tag* doc);

// ---- Restore

// -3 damaged counts, -2 a newer sub-version, -1 no fold-model part, else 0 or
// the header's number of folded designs.
int fold_model_restore(zdoc_tag* doc, zwsfile* ws);
// -2 a newer form, else 0 or more.
int fold_links_restore(zdoc_tag* doc, zwsfile* ws);
// 1 read, 0 empty part, -3 damaged.
int fold_positions_restore(zdoc_tag* doc, zwsfile* ws);
// 0, or -3 damaged.
int facepoints_restore(zdoc_tag* doc, zwsfile* ws);
// The four readers in order: 0, -2 or -3. Makes the document's fold model
// when it has none.
int fold_parts_restore(zdoc_tag* doc, zwsfile* ws);

// Fold-save mode 2: a design section "D<n>" directly under "UNFOLDED" takes
// the stored number b of design n as its name "D<b>" and line b x (line / n)
// in the section item; false for the section of a design not written. Other
// sections, and models of one design, are written as they are.
bool fold_design_section_map(zdoc_tag* doc, const zitemtree* node, zitem* section);
// True while the model's folds are linked for folding.
bool fold_copy_refused(zdoc_tag* doc);
// Fills the workspace file's calls into the fold parts (ws_fold_hooks).
void fold_parts_hooks_install();
