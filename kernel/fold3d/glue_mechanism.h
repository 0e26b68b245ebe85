// The role a fold plays in the glue mechanisms of its folded design: a glue
// mechanism that places a fold's faces itself keeps the fold-order walk and
// the face placing away from that fold. Designs carry no glue mechanism
// records yet, so every fold has role 0 (placed by its hinge).
#pragma once

struct zdoc_tag;
struct zfolddesign;
struct zfold;

// Role 0 to 4 of the fold in the design's glue mechanisms (mode 1 the flap
// test, mode 2 the placing test); 0 when the design has none.
int glue_mechanism_role(const zfolddesign* design, int mode, const zfold* fold);
// The role asked with mode 2, the mechanisms refreshed first where a role 3
// of a design with bend meshes needs it; 0 when the design has none.
int fold_mechanism_role_update(zdoc_tag* doc, zfolddesign* design, const zfold* fold);
// The fold's slot in the first glue mechanism of the design holding it; -1
// when none holds it (always, while designs carry no mechanism records).
int glue_mechanism_slot(const zfolddesign* design, const zfold* fold);
