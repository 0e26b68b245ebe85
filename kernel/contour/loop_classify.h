// Writing loop lists back into sections and reducing them: each loop becomes
// a named sub-section ("F", "H" for a clockwise loop, "N" for an open one,
// and its running number), optionally grouped into "INSIDE", "OUTSIDE",
// "OUTSIDEN" and "NONLOOPS" sections; groups merge into their heads, the
// largest or the cleanly closed loops are kept, and loop chains are cut at
// their breaks and joined again.
#pragma once

#include <cstdint>

struct zitem;
struct zitemtree;
struct zloop;

// Writes the loops into the target section. Modes 1, 8 and 9 orient each
// loop to its kind and group the loops by kind (mode 9 counts clockwise loops
// as outside); the variant chooses "OUTSIDEN" and, below 2, the sense of the
// kinds. The records are released and *list cleared; the chains and trees
// belong to the target. When the lines left below 29900 cannot take count
// loops, "UILSPA" is set, the loops are freed and the target is not touched.
void classify_loops(zitemtree* target, int16_t stroke_flag, int16_t mode, int16_t variant, bool drop_untyped,
                    zloop** list, int16_t count);
// Merges groups into their heads, gives every head the stroke and group
// codes and writes the loops as classify_loops mode 0.
void looplist_regroup_classify(zitemtree* target, int16_t stroke, int16_t group, zloop** list, int16_t count);
// Merges each record with a group code of 999 or less into the head before
// it (group above 999): the chains are appended and the heads lose their trees.
void looplist_join_groups(zloop* list);
// Keeps only the loop of the largest box (width plus height; the first of
// equal ones); the others are freed. Lists of fewer than two loops stay.
void looplist_keep_largest(zloop** list);
// The chain of the loop of the largest box (as looplist_keep_largest),
// taken out of it; the whole list is freed. Null for an empty list.
zitem* looplist_take_largest(zloop** list);
// Keeps, in order, the loops whose chains form exactly one closed loop.
void looplist_keep_closed(zloop** list);
// True when the chain, cut where it returns to the start of its loop, gives
// one loop whose every item starts where the one before ends.
bool chain_is_one_closed_loop(const zitem* chain);
// Cuts every loop chain at its breaks and closures into records of their own,
// joins open runs end to start, drops empty records and counts the rest.
void looplist_split_and_join(zloop** list, int16_t* count);
// Every item becomes a plain line: type 14 (99 stays), pointage 0, subtype 0,
// no bridges.
void looplist_plain_lines(zloop* list);
// An item tree over the chain with line numbers stepped to fit below 29900
// (the chain keeps its links).
zitemtree* loop_tree_build(zitem* chain);
// Fills the empty section with the chain's count items numbered step, 2 step,
// 3 step, ... built at once into the tree that inserting them one by one
// gives (the chain keeps its links). False, with nothing done, when the
// section is not empty, the last line would pass 30000 or the chain holds a
// section or picture item.
bool itemtree_fill_stepped(zitem* chain, int count, int step, zitemtree* section);
