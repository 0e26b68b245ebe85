// The fold-all plan: the target angle of every fold that a fold step moves,
// given or derived through the fold groups that tie folds together. The plan
// moves no face; the folding drivers apply its targets and refresh the model.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zfold;
struct zfolddesign;
struct zfoldgroupentry;
struct zfoldplan;
struct zfoldstep;

// At most this many designs take part in one plan.
constexpr int foldplan_max_designs = 200;

// Plans the linked folds of the document's fold model (its chain `links`) to
// the angle in degrees and every fold tied to them through a fold group.
// Returns 0 when no folded design or no fold group is involved (the plan is
// left all zero), 1 when every visited group was solved, 2 when a group's
// solver failed (the loop stops there). Mode 1 starts each tube at a right
// angle and writes the solved angles of kind-4 and kind-5 groups at once.
// Free the plan with foldall_plan_free whatever the result.
int foldall_plan(zdoc_tag* doc, int mode, float angle_degrees, zfoldplan* plan);
// The angle, negated for a reversed fold; a reversed fold's 0 gives -1e-7 so
// that its side survives.
float fold_signed_angle(const zfold* fold, float angle);
// The step of the fold in the last listed design whose work chain holds it,
// added free (its current angle as target) when missing and entered into its
// groups' slots. Null when the plan's steps are full.
zfoldstep* foldplan_step_get(zfolddesign* const* designs, int ndesigns, zfold* fold, zfoldplan* plan);
// Enters the step into slot i of the entry of every group of the listed
// designs whose fold i (the last such) is the step's fold, making the entry
// when missing. Slots are as many as the group's folds.
void foldplan_step_register(zfolddesign* const* designs, int ndesigns, zfoldstep* step, zfoldplan* plan);
// The visiting priority: the kind's base times 10 plus the slots holding a
// step of nonzero state (at most 9).
int foldplan_group_priority(const zfoldgroupentry* entry);
// True when a step of the plan holds the fold with a state of 1 or more.
bool foldplan_fold_is_set(const zfoldplan* plan, const zfold* fold);

// The group solvers write one angle per slot into out (room for the group's
// fold count) and return 1 on success.
// Kind 0: the free and lesser slots take the angle of the first slot of the
// highest rank (solved above driving); changed slots keep theirs.
int foldgroup_solve_collinear(const zfoldgroupentry* entry, float* out);
// Kinds 3 and 4: partner slots (0 with 1, 2 with 3) take each other's angle
// in slot order.
int foldgroup_solve_pairs(const zfoldgroupentry* entry, float* out);
