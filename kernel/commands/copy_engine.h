// The copy engine behind COPy, DUPlicate, KERf, DIMension and TRAnsform: the
// selected items of a section are collected once through a processed scan and
// placed at the view's current line as many times as TIMes asks, each copy
// moved (and turned) by one more step. COPy flattens sub-sections into the
// target; DUPlicate keeps them and, in its plain form, the source's relative
// line numbering. Item references or grouping options without TIMes go to the
// copy by references (copy_refs.h).
#pragma once

struct zitem;
struct zitemtree;
struct zrefset;

// COPy and DUPlicate (one handler; the command number tells them apart).
void copy_cmd();
// KERf: BY becomes OFFset and the command runs as TRAnsform, so the selected
// lines are offset in place by the BY distance.
void kerf_cmd();
// KERf's rewrite of the options alone (BY's values become OFFset's, the
// command number becomes TRAnsform's).
void kerf_options_to_offset();
// DIMension: BDEfault's options for the time of one COPy; the document's text
// defaults are put back afterwards.
void dimension_cmd();

// The engine. itemref: ITEMREF given (the copies go into a new labelled
// section "C" or "CT"); times: TIMes given. Message codes: "UITLIM", "UIDPOS",
// "UIKCON", "WILNON", "UWSLEV", "UILFUL" (no room: the step is restored), and
// those of the option readers and the scan. The global item filter is reset
// on every way out.
void copy_engine(bool itemref, bool times);

// When the list starts with a section item, every section item that is not an
// include and is directly followed by its closing null item is removed with
// that null item; any other list stays as it is.
void itemlist_drop_empty_sections(zitem** list);
// For every reference whose section is the parent of `section`, every line
// range reaching the line of `section` or beyond is cut back to the line
// before it (a range left empty is dropped).
void itemrefs_trim_before_line(const zitemtree* section, zrefset* refs);
