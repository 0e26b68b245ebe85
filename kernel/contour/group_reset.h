// Group-section reset: after loop classification the class and stroke words
// of nested group sections are rewritten, for the fill command and the
// importer.
#pragma once

struct zdoc_tag;
struct zrefset;

// Walks the sections behind the document's current reference (and the
// reference set, which is freed). A group section (class 1001 to 1999 with a
// level above 0 in its stroke word) opens a group; level 10 marks a plain
// group, levels above 10 a nested one of level minus 10. Without force a
// plain group becomes class 1000 with stroke 0 and a nested one class 0;
// group sections inside take class 1000 and stroke 0 (plain group) or the
// group's class and its nesting level as stroke. With force the sections
// take class v instead. Sections of class 992 are not entered.
void section_groups_reset(zdoc_tag* doc, zrefset* set, int v, bool force);
