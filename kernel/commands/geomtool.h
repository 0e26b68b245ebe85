// Parametric tool commands. GEOMtool loads a tool design into a private
// document, gives its parameters the values of the command, lets it rebuild
// itself from its stored command lines and copies the result into the
// design; IGEOMtool runs a tool's stored lines on the design itself and
// reports the parameters in a record variable.

#pragma once

#include <cstdint>

struct zdoc_tag;
struct zview_tag;

constexpr int NAMED_VALUE_NAME_LEN = 20;    // 19 characters and the terminator
constexpr int NAMED_VALUE_TEXT_LEN = 4096;  // 4,095 characters and the terminator

struct znamedreal {
    char name[NAMED_VALUE_NAME_LEN];
    float value;
};

struct znamedtext {
    char name[NAMED_VALUE_NAME_LEN];
    char text[NAMED_VALUE_TEXT_LEN];
};

// The values the command gives (WITh) for the variables of the tool's menus.
struct znamedvalues {
    int nreal = 0;
    int ntext = 0;
    znamedreal* reals = nullptr;
    znamedtext* texts = nullptr;
    ~znamedvalues();
};

// Fills the arrays from the command's WITh values for the variables that
// the tool's menus name. Names of more than 19 characters never match; a
// text of 4,096 characters or more sets "UITBUF".
void geomtool_named_values(zdoc_tag* tool, znamedvalues* out);
// Found when a value of that name (equal length and text) is held; the out
// value is 0 / empty when not.
bool named_value_lookup_real(const char* name, const znamedreal* values, int count, float* out);
bool named_value_lookup_text(const char* name, const znamedtext* values, int count, char* out);
// The design's "CAL", "IL", "OG", "CRRV", "HRRV", "SRRV", "ASIZE", "DSIZE",
// "TSIZE" (converted between unit systems) and "GRAIN", and its automatic
// bridge table, into the tool.
void tool_vars_from_design(zdoc_tag* design, zdoc_tag* tool);
// "~DGEOM<process id>" into name (32 bytes).
void tool_temp_file_name(char* name);
// Runs one stored command line as the current command in the replay mode
// (commands that touch files are refused); code (six characters) gets its
// code, warnings as blank. True for a blank code.
bool stored_command_run(const char* text, char* code);

// GEOMtool and IGEOMtool.
void geomtool_cmd();
void igeomtool_cmd();
