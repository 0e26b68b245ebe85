// Cutting lines turned to run into their sharp corners (REVLINEIN) and out
// of their T-junctions (REVLNOUT), and the names of the sections that hold
// the pieces of a split line.
#pragma once

#include <cstddef>

// The name of the section that replaces line `line` when it is split:
// prefix ("SEG", "REV") then line/100 for a multiple of 100, else "0" and
// the line number below 300, else the line number. Returns false when the
// name does not fit in size bytes.
bool split_section_name(const char* prefix, int line, char* out, size_t size);

// The line number a cut's section path stands for: the number of the
// section after "CUTS:SEG" inverted from split_section_name (a leading "0"
// reads as the digits themselves, up to 300 as that times 100, above 300 as
// it stands); otherwise the line number given.
int seg_line_number(const char* path, int line);
