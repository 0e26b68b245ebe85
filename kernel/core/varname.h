// Variable-name codec: every dot-separated part of a variable name is packed
// into one signed 32-bit key that carries the part's kind (real, string,
// record) and whether it had the & sign. Parsing reads names from the command
// text of the interpreter state; formatting writes them back as text.

#pragma once

#include <array>
#include <cstdint>

#include "kernel/core/varname_records.h"

// Parses the name between positions first and last (1-based, inclusive) of
// `cmdtext` into name. Returns the kind; on failure the kind is 0 and a code
// is set ("UIVLNG", "UIDINV", "UIDMIS", "UIVNAM") with `msgcol` where parsing stopped.
int32_t varname_parse(int first, int last, zvarname* name);

// One pass over a name given as text (up to its NUL), for the plain form:
// parts of a letter and up to five more letters or digits, each but the last
// ending in ".", the last in ".", "$" or nothing, at most six parts, no
// leading dot and no "&". Copies the text to `cmdtext` from position 1 as it
// reads; *len receives the text's length. True with name filled when the
// text is plain; false otherwise (name untouched, no code set, `cmdtext`
// holding what was read so far), and the caller parses it the general way.
bool varname_parse_plain(const char* text, zvarname* name, int* len);

// Packs one part between the two positions of `cmdtext` into key; on failure
// sets a code and `msgcol` = last.
void varname_part_pack(int first, int last, int32_t* key);

// Packs a part given as its own text (no command text involved); same codes,
// `msgcol` untouched. Used where a name is built from pieces.
void varname_part_pack_text(const char* text, int len, int32_t* key);

// 0 real, 1 string, 2 record.
int32_t varname_part_kind(int32_t key);

// Writes the name into buffer from the 1-based position; end receives the last
// position written (position - 1 when nothing was written). The buffer must
// hold position + 48 bytes.
void varname_format(const zvarname* name, int position, int* end, char* buffer);
void varname_part_format(int32_t key, int position, int* end, char* buffer);

bool varname_equal(const zvarname* a, const zvarname* b);

// out = base with one more part (the part's text carries its own dot or $),
// as the name of a member of record base. False when base has no room for
// another part or the part does not pack (the code is then set).
bool varname_with_part(const zvarname* base, const char* part, zvarname* out);

// Key of the string name "L<n>$".
void varname_pack_lstr(int32_t n, int32_t* key);

// Fills a 7-character buffer with blanks, then the letter, n and "."; returns
// the number of characters before the dot.
int varname_group_part(char letter, int32_t n, char* buffer7);

// Copies the text up to its first character at or below blank (at most 7
// characters) to the start of `cmdtext` and parses it.
int32_t varname_parse_member(const char* text, zvarname* name);
