// The records of a fold model: folded designs, their faces and folds, the
// glue areas between flaps and the panels they are glued to, side walls, and
// the saved fold configurations with their poses. Every kind is recycled
// through its own free list, so folding and unfolding many times does not go
// back to the heap; only foldpools_purge returns the design, face and fold
// records waiting there.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/fold/board.h"
#include "kernel/fold/surface_colour.h"
#include "kernel/geom/coord3.h"

struct zitem;
struct zitemtree;
struct zloop;
struct zdoc_tag;
struct zcurvedfold;
struct zcurvedface;
struct zfoldgroup;
struct zface;
struct zfold;
struct zgluearea;
struct zmechanism;
struct zsolid;
struct zdesignstore;
struct zfacemesh;
struct zfacevertices;
struct zsidewall;
struct zhingemesh;
struct zcontour;
struct zregion;
struct zwspairrec;
struct zwsfoldrec;

// One pair of a weld group: a face and an index into its mesh.
struct zweldpair {
    zface* face;
    int32_t index;
};

// A group of mesh vertices moved together: a corner where faces meet, or the
// two sides of a fold of rule type 101.
struct zweldgroup {
    int32_t count;
    int32_t capacity;
    zweldpair* pairs;     // heap array of capacity entries (owned)
    zcoord_tag point;     // the group's flat point
};

// One entry of a bend profile: a point of the bent band with the normals of
// its two sides and the directions of the two planes meeting there.
struct zbendentry {
    zcoord3 point;
    zcoord3 normal1;
    zcoord3 normal2;
    zcoord3 dir1;
    zcoord3 dir2;
};

// One point of a crease profile: its flat point, the further values the
// bend mesh keeps with it, and the rule-type code of the line it lies on.
struct zbendpoint {
    zcoord_tag point;
    float values[2];
    int16_t code;
};

// One stretch of a fold line that a bend divides into segments: its two
// end points on the line, the segment count and the segments + 1 points.
struct zbendprofile {
    zcoord_tag start;
    zcoord_tag end;
    int32_t segments;
    zbendpoint* points;           // heap array of npoints (owned)
    int32_t npoints;
};

// The bend record of a fold with its three heap arrays and its profile.
struct zfoldbend {
    float* a;
    float* b;
    float* c;
    zbendentry* entries;          // heap array of nentries (owned)
    int32_t nentries;
    zbendprofile* profiles;       // heap array of nprofiles (owned), each owning its points
    int32_t nprofiles;
};

// One folded design (a body) of the fold model.
struct zfolddesign {
    zitemtree* section;           // its "D%d" section under "UNFOLDED"
    zface* base_face;             // the face that stays fixed
    zsurfacecolour outside_colour;
    zsurfacecolour inside_colour;
    int16_t base_face_number;     // 1-based place of base_face; -1 none
    int16_t ordinal;              // designs made before it
    zfold* folds;                 // fold chain (next)
    zface* faces;                 // face chain (next)
    zfold* fold_work;             // work chain in fold order (work_next)
    zfold* glue_folds;            // folds derived from glue joints, each taking its curve from its
                                  // linked_fold in another design: the linked-fold chain (next; owned)
    zgluearea* glue_areas;        // glue-area chain (next)
    zmechanism* mechanisms;       // glue mechanisms (next; owned)
    zsolid* solids;               // 3D solids shown as this design (the fold model's objects own them)
    zitem* outline;               // closed outline of the flat design
    int16_t nfolds;
    int16_t nfaces;
    uint8_t flags[4];
    int16_t bend_meshes_on;       // 1: folds get bend meshes
    int16_t grain;                // 2 along y, else along x
    int16_t has_flute;            // corrugated board when positive
    float caliper;                // board thickness, mm
    float liner_caliper;          // inner-liner thickness, mm
    int16_t nmediums;             // mediums of the board build-up
    int16_t nliners;              // liners of the board build-up
    float liner1_caliper;         // thickness of the first liner, mm
    // Flute pitches of the corrugated edge (board_flutes.h): the largest of
    // the mediums, and the pitches the first and the last medium get once
    // stretched to a common repeat length.
    float flute_pitch_max;
    float flute_pitch_first;
    float flute_pitch_last;
    char flute[20];               // flute text, NUL-terminated; empty for solid board
    uint8_t edge_crush;           // 1: cut edges carry crushed bands too
    int16_t tear_set;            // tear-away number; above 0 for tear-away designs
    int16_t piece_index;           // 0 the whole design, 1.. a piece of its tear-away set
    int16_t piece_count;          // pieces the whole design of a tear-away set is cut into
    float tearaway_value;         // 0.5 on every tear-away piece
    int16_t tearaway_flag;        // copied to every piece: its type-1 chains count as folds
    int32_t record_count;         // its records in the fold model's per-design chain
    // Torn board (rule types 108 and 109), decided once by the torn-texture
    // set-up: 0 undecided, 1 yes, 2 no.
    int16_t torn_state;           // some face carries its torn mark (side_mode above 0)
    int16_t hinge_offsets;        // some fold has a preset angle
    int16_t torn_first;           // torn texture on the first surface
    int16_t torn_second;          // torn texture on the second surface
    zitem* texture;               // the torn-board picture, 24 wide, lower left at 0 (owned)
    zregion** piece_regions;  // per piece the chain of its regions until its design is built
                                  // (heap array of piece_count; owned)
    zcontour* tear_contours;      // copy of the tear-away contours the pieces were cut by (owned)
    zdoc_tag* source_doc;         // the flat design it was built from
    int32_t position;             // 1-based place in the model's chain
    zfolddesign* source_design;   // the design it was copied from, or itself
    int32_t use_base_transform;   // made from a 3D object: moves only rigidly
    zweldgroup* weld_groups;      // heap array of weld_ngroups (owned)
    int16_t weld_edge_groups;     // leading corner groups
    int16_t weld_ngroups;
    int16_t weld_mode;            // 0 none, 1 collect at next build, 2 collected
    zfoldgroup* fold_groups;
    ztransform3d frame;           // placement in 3D (the base transform)
    zdesignstore* store;          // values only the workspace file carries (owned)
    int16_t design_no;            // number of its fold variables ("FOLDA.D%d.")
    int16_t state_flag;           // 1 while in the folded state of the model's 3D pass: glue
                                  // areas, mechanisms and strings are built only then
    int16_t dimple_percent;
    uint8_t no_folds;             // 1: no real fold, at most a placeholder
    uint8_t order_rebuilt;
    uint8_t order_built;          // the fold-order walk took at least one fold
    uint8_t states_locked;        // set by the caller: loop folds keep their hinge state
    zfold* walk_output;           // folds the order walk has processed (empty between walks)
    uint8_t has_edge_folds;       // keeps the placeholder fold
    int16_t corner_start_mode;    // 2 or more: mesh outlines start at a corner, with running lengths
    zitem* labels;                // label texts of the outline (owned)
    // What the fold set-up writes from the flat design's board and variables.
    float transparency;           // "BRD.TRANSP"
    char board_name[60];          // board name ("BDD$"), terminated
    zboard board;                 // the board build-up, copied whole
    int16_t label_design_no;      // design number the board labels gave its region, 0 none
    char source_name[260];        // the flat design's document name
    zitem* profile_items;         // profile outline of the preparation (owned)
    int32_t profile_colour;
    int16_t has_profile;
    int16_t invisible;            // "INVIS" above 0: the design is hidden
    uint8_t base_transform_read;  // set while the base faces are read
    char* closing_text;           // "CLOS$" (owned heap copy)
    zhingemesh* side_wall_mesh;   // hinge and side-wall mesh shared with its copies
    zsidewall* side_walls;        // side walls made for the design (next)
    zsidewall* side_walls_shared; // side walls shared with copies (next)
    float pattern_length;         // repeat of the side-wall texture along the edge; 0 not yet set
    int16_t wall_marker;          // 1: the fold builder marked it; its wall textures follow the run ends
    zface* main_face;             // the face through which it entered the model's linked-design list
    zfolddesign* next;
};

// One face (panel) of a folded design.
struct zface {
    int32_t id;                   // equal for the copies of one face
    zitemtree* tree;              // its "OUTSIDE" section
    zitem* outline;               // closed outline, flat coordinates
    zitemtree* print;             // "PRINT"
    zitemtree* backprint;         // "BACKPRINT"
    zitemtree* node;              // its "FACE%d" section
    zitemtree* inner_tree;        // "INSIDE"
    zitem* inner_items;           // open inner cut lines
    zloop* holes;                 // inner loops
    zitem* outline2;              // second outline, holes joined in (owned)
    int16_t outline2_state;       // 0 undecided, 1 kept, 2 dropped by the mesh pass
    int16_t has_107_lines;        // 1: the inner lines hold type-107 chains
    int16_t visited;
    int16_t state;                // 1 one chain, 2 breaks or inner loops
    int16_t outer_taken;
    int16_t kind;                 // 3 between two main folds, 4 through partner
    int16_t side_mode;            // layer rule of the thickness offset; above 0: edge folds are cut edges
    uint8_t outline_shared;       // 1: outline and tree are the same face's of the source design
    uint8_t holes_shared;         // 1: holes are another face's loop list, never freed through this face
    zcurvedface* curved;          // null for a flat face (owned)
    zgluearea* glue_area;         // glue areas on the face (face_next)
    float* bend_params;           // heap block of five floats (owned)
    ztransform3d frame;
    int16_t prune_mark;           // work mark of the build's pruning
    int16_t remove_mark;          // marked for removal by a clean-up
    zface* container;             // face holding a clockwise loop (pruning)
    zfacemesh* mesh;              // the flat mesh of the face (owned; released once through its guard)
    zfacevertices* vertices;      // 3D vertex arrays of the mesh (owned)
    int16_t rebuild;              // 1 vertex arrays to rebuild, 2 marked because a neighbour was
    int16_t print_flag;           // 1: the face carries print or back-print items (walls take its normal)
    zface* next;
};

// One fold (hinge) between two faces.
struct zfold {
    zitem* label_line;            // the labelled line the name came from
    zitem* line_item;             // fold line, flat coordinates (owned)
    zitem* items2;                // second line list, used first (owned)
    zitem* line_left;             // bend band sides (owned)
    zitem* line_right;
    zfoldbend* bend;              // heap record (owned)
    zloop* loops_left;            // bend band loops (owned)
    zloop* loops_right;
    zcurvedfold* mechanism;       // null for a straight fold (owned)
    char* name;                   // heap text (owned)
    zitem* side_item1;            // outline items of the two faces along it
    zitem* side_item2;
    zface* face1;
    zface* face2;
    zfolddesign* design;
    zfold* linked_fold;           // a glue fold: the fold of the other design it was derived from
    zfolddesign* other_design;    // a glue fold: the design of the glue area it was derived for
    float bend_angle;             // dihedral angle, radians; pi flat
    float angle_f;
    float angle_s;
    float preset;                 // signed preset angle
    float radius_ratio;           // tear lines: inner to outer radius of the curl
    uint8_t held_flat;            // 1: a face's side mode keeps the fold flat
    int16_t bend_kind;            // 1: never moved by folding all
    int16_t profile_switch;       // 1: perforated (103) and type-3 stretches of the line take their
                                  // own cross-sections, and the seams anchor off the 103 pieces
    zcoord_tag end1;
    zcoord_tag end2;
    zcoord_tag mid;
    zcoord_tag dir;               // unit, end1 to end2
    ztransform3d hinge_frame;
    int16_t hinge_state;          // 0 hinge, 1 not, 2 closes a loop
    int16_t edge_kind;            // 2 curved, 5 rule type 206
    int16_t changed;
    uint8_t reversed;
    int16_t order;
    int16_t fold_kind;            // 0 plain, 1 main fold of a collinear set, 2 member, 3 and 4 bridged
    int16_t no_hinge;             // 1: may never be a hinge
    int16_t edge_kind_saved;      // edge_kind when it joined a collinear set
    int16_t no_bend_mesh;         // 1: the fold gets no bend mesh
    uint8_t mixed_types;          // two adjacent line items of different positive types
    int16_t derived;              // 1: made from a glue joint
    int16_t glue_kind;            // copied with a glue fold
    uint8_t outline_first;        // merged fold whose first side is only cut lines
    zitem* merged_line;           // main fold: the line of its whole collinear set (owned)
    zface* common_face;           // collinear set: the face all members share
    zface* other_face;            // collinear set: the member's face across it
    zloop* side_list1;            // merged bundle: side pieces of the first face (owned)
    zloop* side_list2;            // and of the second face (owned)
    zface* side_face1;            // the faces the side lists belong to
    zface* side_face2;
    zface* face1_orig;            // the two faces when the line was last taken from their outlines
    zface* face2_orig;
    int16_t inner;                // 1: the bend band is an inner band
    zfold* work_next;             // work chain
    zfold* next;                  // fold chain
};

// One side of a glue joint: the flap (kind 1) or the side it is glued to (3).
struct zgluearea {
    int16_t kind;
    int16_t state;
    int16_t side;
    char name[40];
    zface* face;
    zfolddesign* design;
    zfold* hinge;                 // the fold the flap hangs on
    zitem* items;                 // owned
    zitem* outline;               // owned
    zitem* contour;               // owned
    zcoord_tag interior_point;
    ztransform_tag to_partner;
    ztransform3d placement;
    zgluearea* partner;
    zfolddesign* partner_design;
    zfoldgroup* groups[6];
    int32_t ngroups;
    int32_t attached;             // 1: attached to its partner
    int16_t pending;              // 1 while it waits to be attached
    int32_t moves;                // 1 on the side that moves onto the other
    zfold* glue_fold;             // the fold derived from the joint on the partner's design
    uint16_t stored_word;         // values the workspace file carries
    uint32_t stored_value;
    float stored_real;
    int16_t l_number;             // number of its glue section's L entry
    float width;                  // glue width (the W entry's first line)
    int32_t w_code;               // hexadecimal number of the W entry
    zitem* labels;                // one text item: the glue section's label (owned)
    int32_t mated;                // 1: a mate variable names its label
    zcoord_tag* strip_points;     // strip mesh of a kind-2 area (heap, owned)
    int32_t* strip_triangles;     // three point indexes a triangle (heap, owned)
    int32_t nstrip_points;
    int32_t nstrip_triangles;
    zcoord3* strip_positions;     // one per strip point, face space (heap, owned)
    zcoord3* strip_normals;
    zgluearea* face_next;         // the face's glue areas
    zgluearea* next;              // the design's chain
};

// One node of the fold model's chain of linked folds (the folds a fold step
// moves): a design node names a design and its first fold and leads on to the
// next design node; the further folds of the same design hang behind it
// through next_fold.
struct zlinknode {
    zfolddesign* design;
    zfold* fold;
    zlinknode* next_fold;         // the next fold node of the same design
    zlinknode* next;              // the next design node; the free list while pooled
};

// A buffer of a side-wall or hinge mesh entry.
struct zmeshentry {
    float* buffer;                // heap (owned)
    float* buffer2;               // heap (owned; side-wall entries only)
    int32_t count;
};

// The hinge and side-wall mesh a design shares with its copies: six buffers
// and a list of entries.
// A profile swept along the type-261 wall runs of a design's faces: for
// each run a ring of the profile's vertices at every edge point, two
// triangles between neighbouring rings for every profile edge, and the two
// end caps, each on its own vertices (owned by the shared side-wall mesh).
struct zprofilemesh {
    int32_t* indexes;             // three a triangle (owned)
    int32_t ntriangles;
    int32_t capacity;             // triangles the index array holds
    int32_t nvertices;
    int32_t colour;               // the design's profile colour
};

// The swept profile's vertices in one fold pose, in the base face's frame.
struct zprofilevertices {
    float* positions;             // three floats a vertex (owned)
    float* normals;               // (owned)
    int32_t nvertices;
};

struct zhingemesh {
    float* buffers[6];            // heap (owned)
    int32_t counts[6];
    zmeshentry* entries;          // heap array of nentries (owned)
    int32_t nentries;
    // The triangles of every face of the source design on one vertex
    // numbering (the faces' outline vertices one after another): bottom and
    // top layer, and two triangles a wall edge on the wall numbering.
    int32_t* bottom_triangles;    // three indexes each (owned)
    int32_t nbottom;
    int32_t* top_triangles;       // (owned)
    int32_t ntop;
    int32_t* wall_triangles;      // (owned)
    int32_t nwall_indexes;
    int32_t nvertices;            // sum of the faces' outline vertex counts
    int32_t nwall_vertices;       // sum of the faces' wall vertices (both rings)
    zprofilemesh* profile;        // the swept profile, when the design has one (owned)
    int16_t has_profile;
};

// Buffers of a side wall made for a design's edge meshes: the faces' outline
// vertices in the base face's frame (bottom layer, top layer) and the wall
// rings, each with its normals; counts[k] is the vertex count of buffer k.
enum : int {
    sidewall_bottom_positions = 0,
    sidewall_bottom_normals = 1,
    sidewall_top_positions = 2,
    sidewall_top_normals = 3,
    sidewall_wall_positions = 4,
    sidewall_wall_normals = 5,
};

// A side wall between two designs, on its own free list. Reached through
// two owners at times: the released guard lets only the first release push it.
struct zsidewall {
    zfolddesign* design1;
    zfolddesign* design2;
    zhingemesh* mesh;             // the shared side-wall mesh (not owned)
    float* buffers[6];            // heap (owned)
    int32_t counts[6];
    zmeshentry* entries;          // heap array of nentries (owned)
    int32_t nentries;
    int16_t released;             // 1 once pushed
    int16_t flag;
    zprofilevertices* profile;    // the swept profile in this pose (owned when profile_owned)
    int16_t profile_owned;
    zsidewall* next;
};

// Saved fold configurations with their start and end poses. A pose keeps a
// placement per design, three values per fold and five per face.
struct zposedesign {
    zfolddesign* design;
    ztransform3d placement;
    zposedesign* next;
};

struct zposefold {
    int32_t key;
    zfold* fold;
    float values[3];
    zposefold* next;
};

struct zposeface {
    zface* face;                  // the face the values belong to (saved curl parameters)
    zfolddesign* design;
    float values[5];
    int16_t word;
    zposeface* next;
};

struct zfoldpose {
    zposedesign* designs;         // owned
    zposefold* folds;             // owned
    zposeface* faces;             // owned (heap records, never pooled)
    int32_t stored;               // value read with the workspace
    zfoldpose* next;
};

// The reserved configuration's name: the byte 1 followed by "CONFIG".
constexpr char foldconfig_reserved_name[] = "\x01" "CONFIG";

struct zfoldconfig {
    int32_t npose;
    zfoldpose* start_poses;       // owned
    zfoldpose* end_poses;         // owned
    int32_t value;
    int16_t marked;               // 1: the configuration was changed and must be saved with the model
    zcoord3* points;              // heap array of npoints (owned)
    int32_t npoints;
    char name[32];
    zfoldconfig* next;
};

// One entry of the fold kinematics' ordered chain: the face it reaches, the
// folds it turns on and the point stored with it.
struct zfoldchainentry {
    zface* face;
    zfold** folds;                // heap array of nfolds (owned)
    int32_t nfolds;
    zcoord_tag point;
};

// A kinematics chain of the fold model: its entries in order, the entry it
// stands at, and the point it carries along: each step from one entry to
// the next exchanges that point with the entry's.
struct zfoldchain {
    zcoord_tag point;
    int32_t position;             // 0-based entry the chain stands at
    zfoldchainentry* entries;     // heap array of nentries (owned)
    int32_t nentries;
    zfoldchain* next;
};

// A chain of n empty entries, standing at entry 0.
zfoldchain* foldchain_new(int32_t nentries);
// Gives the entry a copy of the folds (replacing any it had).
void foldchain_entry_set(zfoldchainentry* entry, zface* face, zfold* const* folds, int32_t nfolds,
                         const zcoord_tag* point);
// Frees every chain of the list with its entries; the head is cleared.
void foldchainlist_free(zfoldchain** chain);

// One region a design's tear-away lines cut it into: it lies in one face, is
// bounded by a closed path and carries the lines it shares with its
// neighbours. The regions of one tear-away piece are chained; a design holds
// one chain per piece until its piece designs are built.
struct zregion {
    zface* face;          // the face the region lies in
    zfold* folds;         // lines shared with a neighbouring region (owned); the
                          // twin in the neighbour has the same order
    zitem* path;          // closed path bounding the region, flat coordinates (owned)
    zitem* extra;         // further items given to the region (owned)
    zsize_tag extent;     // extent of path
    int16_t group;        // group number; the piece number once the pieces are found
    zregion* next;
};

// A design zeroed as folddesign_init leaves it.
zfolddesign* folddesign_new();
// Zero-fills the design; base face number -1, both colours from 0xA9E6FE,
// grain 2, the identity frame.
void folddesign_init(zfolddesign* design);
// Releases the outline, the labels, the profile, the tear-away regions and
// contours and pushes the design; the holder is cleared.
void folddesign_free(zfolddesign** design);
// Each design of the chain with its folds and faces (and with release_section
// its section tree); the head is cleared.
void folddesignlist_free(zfolddesign** chain, int release_section);

zface* face_new();
// Releases the curved record, the bend parameters, the holes, the second
// outline and the mesh; pushes the face.
void face_free(zface** face);
void facelist_free(zface** chain);
// Frees the face's hole loops, or only lets go of them when they are
// another face's (holes_shared); holes are null and not shared afterwards.
void face_holes_release(zface* face);
// Releases only the curved record.
void face_curved_free(zface* face);

zfold* fold_new();
// Releases the lines, bend record, loops, curved record and name of the fold;
// the record itself stays (a copy writes over it next).
void fold_contents_free(zfold* f);
// fold_contents_free, then the record goes back to the pool.
void fold_free(zfold** fold);
void foldlist_free(zfold** chain);

zgluearea* glue_area_new();
// Releases the item lists and the strip arrays; pushes the glue area.
void glue_area_free(zgluearea** area);
void gluearealist_free(zgluearea** chain);

// A zeroed node naming the design and the fold, from the free list.
zlinknode* linknode_new(zfolddesign* design, zfold* fold);
// Pushes the node on the free list; the holder is cleared.
void linknode_free(zlinknode** node);
// Every design node of the chain and the fold nodes behind each go back to
// the free list; the head is cleared.
void linknodelist_free(zlinknode** chain);

// Frees the arrays of a shared side-wall mesh and the record; the holder is
// cleared.
void hingemesh_free(zhingemesh** mesh);
// Frees the profile mesh and its arrays; clears the holder.
void profilemesh_free(zprofilemesh** mesh);
// Frees the profile vertices and their arrays; clears the holder.
void profilevertices_free(zprofilevertices** vertices);
// A zeroed side wall from its free list.
zsidewall* sidewall_new();
// Frees the wall's buffers and entries and pushes it, unless an earlier
// release through another owner pushed it already; 1 when pushed. The holder
// is cleared either way.
int sidewall_free(zsidewall** wall);

// Zeroed pose records; a face record always comes from the heap.
zfoldpose* foldpose_new();
zposedesign* posedesign_new();
zposefold* posefold_new();
zposeface* poseface_new();
// Pushes the pose's design and fold records, frees its face records to the
// heap and zero-fills the pose, which stays with its holder.
void foldpose_free(zfoldpose* pose);
// As foldpose_free, then pushes the pose; the holder is cleared.
void foldpose_free_push(zfoldpose** pose);
// Every pose of the chain as foldpose_free_push; the head is cleared.
void foldposelist_free(zfoldpose** chain);

// A zeroed pair record of a folded workspace's linked designs.
zwspairrec* wspairrec_new();
// Every pair record of the chain back on its free list; the head is cleared.
void wspairreclist_free(zwspairrec** chain);

// A zeroed position-list record taken from its pool, chained through next.
zwsfoldrec* wsfoldrec_new();
// Every record of the chain back on its free list; the head is cleared.
void wsfoldreclist_free(zwsfoldrec** chain);

zfoldconfig* foldconfig_new();
// Releases both pose chains and the point array and pushes the configuration.
void foldconfig_free(zfoldconfig** config);
// Every configuration of the chain as foldconfig_free; the head is cleared.
void foldconfiglist_free(zfoldconfig** chain);

// Records waiting on the free lists, and the live counts of the kinds that
// keep one (tests and diagnostics).
struct zfoldpoolcounts {
    int designs, faces, folds, glue_areas, link_nodes, side_walls;
    int configs, poses, pose_designs, pose_folds;
    int live_configs, live_pose_designs, live_pose_folds, live_ws_fold_recs;
};
zfoldpoolcounts foldpools_counts();

// Regions of tear-away pieces.
// A zeroed region from the free list.
zregion* tearregion_new();
// Releases the folds, the path and the extra items and pushes the region;
// the holder is cleared.
void tearregion_free(zregion** region);
void tearregionlist_free(zregion** chain);
// The design's piece chains with their array, and its copy of the tear-away
// contours; piece_count stays the count of its pieces.
void folddesign_pieces_free(zfolddesign* design);

// Frees to the heap the designs, faces and folds waiting on their free lists;
// the other kinds keep theirs.
void foldpools_purge();
