// Value-span recorder: while a stored command line is parsed in recording
// mode, each keyword region that compiled without error has the text spans of
// its numbers noted with the keyword, the part of a point or list the number
// is, and whether it is a length, so that a rewriting routine can replace
// them one by one. The recorder emits no code and never changes the parse.

#pragma once

#include <cstdint>

constexpr int VALUESPAN_MAX = 100;

struct zvaluespan {
    int16_t start;
    int16_t end;
    int32_t keyword;   // keyword of the region (179 OFFset of BLEED, 209 RADius of BLEnd / REBLEND)
    int16_t part;      // 1 the first or only number; 2..4 further numbers of a point or list
    int16_t flag;      // 1 a length, 0 a number that is no length, -1 a span to copy unchanged
};

struct zvaluespan_state {
    int16_t mode;      // 0 off, 1 record
    int16_t count;
    zvaluespan spans[VALUESPAN_MAX];
};
extern zvaluespan_state valuespan_state;

// Expression recorder: while recording is on, every expression compiled
// among a command's option values is noted with its span and the kind of
// value it is compiled as, in the order compiled. At most one entry per
// option slot is kept; a full table stops growing.
constexpr int EXPRSPAN_MAX = 291;

struct zexprspan {
    int16_t start;
    int16_t end;
    int16_t kind;      // the operand type the expression is compiled as
};

struct zexprspan_state {
    bool recording;
    int16_t count;
    zexprspan spans[EXPRSPAN_MAX];
};
extern zexprspan_state exprspan_state;

// Notes the expression start..end compiled as kind, when recording is on.
void expr_span_record(int start, int end, int kind);

// Switches recording off and empties the table.
void valuespan_reset();
// Records the number spans of the region of keyword (290: the positional
// arguments of the current command). A full table stops growing.
void value_spans_record(int keyword, int start, int end);
// Records the values of a GEOMtool WITh list (start..end) given to the
// tool's length parameters, as lengths: the tool is the file named after the
// command word, its length parameters the real-valued entries of its
// standard-variable menus. Only in recording mode 1 and with a current
// document; no code is set.
void tool_param_spans_record(int start, int end);

// The real-valued entries of the standard-variable menus of a tool file, read
// through the current document (at most 100 names of 7 bytes each); returns
// their count. The workspace model fills it at start-up (model_hooks_install,
// kernel/model/model_hooks.cpp): the tool's file belongs to the model.
struct zdoc_tag;
extern int (*valuespan_tool_variables)(zdoc_tag* doc, const char* file, char (*names)[7]);
