// Housekeeping of the fold model's records: the saved fold configurations
// released or found by their reserved name, and the buffers of side-wall and
// hinge mesh records released with the walls detached from their designs.
#pragma once

struct zdoc_tag;
struct zfoldconfig;
struct zsidewall;
struct zhingemesh;

// Releases every configuration of the document's fold model with its start
// and end poses, then the model's own poses; the count becomes 0.
void fold_configs_release(zdoc_tag* doc);
// The last configuration whose name is the reserved one (reserved set) or
// another (reserved clear); null when none or without a fold model.
zfoldconfig* fold_config_find(zdoc_tag* doc, bool reserved);
// With release set: frees the wall's six buffers and its entries with their
// buffers, clears their counts, and when it held buffers detaches it from
// every design of the model (side_walls cleared, unlinked from
// side_walls_shared). Without release nothing happens.
void sidewall_buffers_release(zdoc_tag* doc, zsidewall* wall, bool release);
// Frees the entry array (each entry's buffers only with release set) and,
// with release set, the six buffers.
void hinge_buffers_release(zhingemesh* mesh, bool release);
