// The import tuning of a DDES3 file: the mapping entries of its attribute
// combinations and the values of its first section header.

#pragma once

struct zimporttune;

// The file's combinations as mapping entries of the record (format "DDES3",
// four compared columns), and the file's rule types that need one of their
// own defined in the record's rule-type document (their names in its list);
// the tuning text file is read on top of them.
void ddes3_read_rule_types(const char* file, zimporttune* tune);
// The header letters and the layout flag as the record's options 1 to 4
// (values not negative only); the option count becomes 4.
void ddes3_read_tuning_options(const char* file, zimporttune* tune);
