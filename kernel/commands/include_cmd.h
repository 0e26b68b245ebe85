// INClude: a design file placed as include sections in the view's current
// section, once or in a grid of columns and rows.

#pragma once

// The grid and names of one INClude.
struct zincludeopts {
    int nx = 1;               // columns
    int ny = 1;               // rows
    int dc = 0;               // digits of the column number in a name
    int dr = 0;               // digits of the row number
    float xstep = 0.0f;
    float ystep = 0.0f;
    char file[260] = {};      // the design file as given (upper-cased unless LOWercase)
    char base[11] = {};       // name base, zero-terminated
};

// INClude (no arguments): plain value (file), CLAss, TIMes, STEp, SECtion and
// the transform options. Codes: "UWSCUR", "UILCUR", "UWSLEV", "UIISTP",
// "UILSIZ", "USNLNG", "UFANAM" and those of loading the design; includes
// already added stay.
void include_cmd();

// Digits of a grid count in an include name: 0 for 1, 1 up to 9, 2 up to 99, else 3.
int include_digits(int n);
// The name base from a file name: its tail of upper-case letters, digits and
// dots without the last dot, "S" before a leading digit, cut to room
// characters. Empty when nothing is left.
void include_base_from_file(const char* file, int room, char* base);
