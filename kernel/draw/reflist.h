// Reference lists from text: settings that name parts of a design as text
// (section paths, each with ranges of line numbers, as "S1,1..3 :O2,5..")
// are turned into lists of reference sets.

#pragma once

struct zdoc_tag;
struct zrefset;

// Parses the text into reference sets, one per word, appended to *head (the
// list is emptied first without append; its old sets are not freed). A word
// is an optional section path (beginning with an upper-case letter, ":" or
// "^", up to the first comma) and comma-separated line specifications n,
// n..m, ..m or n.. in hundredths of line numbers; leading or trailing dots of
// the word stretch single numbers to the section's start or end, and a
// parenthesised form "(n)..(m)" reads as "n..m". Paths are resolved from the
// document's root. Returns 0 when the whole text was read; 1 when a path does
// not resolve (the list holds the sets so far, the last one unresolved, and
// the message code is blank).
int reference_list_parse(zdoc_tag* doc, const char* text, zrefset** head, bool append);
