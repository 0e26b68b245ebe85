// Colour entries of a document's colour table as the fold model and the
// colour table read them: the four CMYK percentages and the name of the
// record TYPES.C%d.

#pragma once

#include <array>

struct zdoc_tag;

constexpr int COLOUR_NAME_LEN = 20;

// One colour as handed to callers; lists are linked through `link`.
struct zcolourentry {
    std::array<char, COLOUR_NAME_LEN + 1> name;   // zero-terminated
    float cyan;
    float magenta;
    float yellow;
    float black;
    zcolourentry* link;
};

// The four values of colour n (a missing value gives 0) and, with the name
// flag, its name (name holds COLOUR_NAME_LEN + 1 bytes); true when CYAN exists.
bool colour_table_read(zdoc_tag* doc, bool with_name, int n, float* cyan, float* magenta, float* yellow,
                       float* black, char* name);
// The same into an entry; the name is copied, cut to 19 characters, only
// with the name flag and when the colour exists. Leaves no message code.
bool colour_entry_get(zdoc_tag* doc, bool with_name, int n, zcolourentry* entry);
