// JOINFILLs: the filled sections of a section that share one section class
// become one, their loops united.
#pragma once

struct zdoc_tag;
struct zitemtree;

// Unites the loops of the filled sub-sections (stroke code 10 or more) of
// each class into the first of them; returns the number of sections joined
// into another.
int fill_sections_join(zdoc_tag* doc, zitemtree* section);
// JOINFILLs: the section option ("UIKCON" for FILe).
void joinfills_cmd();
