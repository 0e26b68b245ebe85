// Readable text dumps of a document for support: its command log, the items
// of its current section with their sub-sections, and all its named
// variables. The line formats are fixed: people and comparison tools read them.

#pragma once

#include <cstdint>
#include <cstdio>

struct zdoc_tag;
struct zitem;
struct zvarindex;
struct zvarname;

// Writes the whole dump (log, workspace, variables) into the file. Returns 1,
// or 0 when the file cannot be opened or the writing fails.
int doc_log_dump(zdoc_tag* doc, const char* file_name);
// Dumps the items of the document's current section, all levels, in scan order.
void section_dump(zdoc_tag* doc, FILE* file);
// Writes one item as one line (a picture as four lines); null writes "!NIL".
void item_dump(FILE* file, const zitem* item);
// Writes every variable of the document except DATE$, DTR$ and TIM$.
void doc_vars_dump(zdoc_tag* doc, FILE* file);
// Writes the variables of one index level and, one level deeper, the members
// of its records; keys whose absolute value is a skip key are passed over.
// `name` holds the names of the outer levels; its count is the depth.
void vars_dump(zdoc_tag* doc, const zvarindex* index, const int32_t* skip, int skip_count, zvarname* name,
               FILE* file);
