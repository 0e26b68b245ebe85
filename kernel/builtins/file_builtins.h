// File, channel and database-query builtins: EOF of an input channel,
// FILEEXISTs with the kind of the file, and the database and project
// queries. No design database is attached to the kernel: the queries take
// their arguments and answer empty texts or 0, except the designer's and the
// salesperson's names, which come from the design's record variables.

#pragma once

// EOF (n): 1 when channel n (1..8) reads and is at its end, else 0;
// "UIDVAL" for another channel number.
void builtin_eof(int number);
// FILEEXISTs (name, m): the file kind + 1 of the name (m 0), of the first
// match in the text (m 1) or workspace (other m) search directories; 0 when
// none is found. A quoted name loses its quotes and doubled quotes inside
// become one. A name of 260 characters or more: "UIFLNG".
void builtin_fileexists(int number);
// DBDSGNNAM (x) and DBSLSPNAM (x): "last, first", or the one name given, or
// an empty text, from "DBREC.DSGNR." or "DBREC.SLSPN." of the document.
void builtin_db_person(int number);
// The other database and project queries (DBDIR, DBENTGET, DBGET, DBPROJ,
// DBGETATT, DBGETREV, DBGETUSR, PROJBOM, PROJBOMSUM, PROJBOMT): their
// arguments are popped and an empty text or 0 takes their place. Query
// texts are read into buffers of 131 characters: a longer one is cut.
void builtin_db_query(int number);
