// Manufacturing layer classes of a layout: the 22 fixed layers, each a
// top-level section ("L1", "SHEET", "DIE", ...), the user layers ":L1O%d",
// and the filter criteria that say which of them are plotted (section lines,
// key 8) and which layer classes of the placed designs (key 25).
#pragma once

struct zdoc_tag;
struct zseldata;

constexpr int MFG_LAYER_CLASSES = 22;
constexpr int ONEUP_LAYER_CLASSES = 25;

int mfg_layer_class_count();
// The section name of class 0..21; null for another class.
const char* mfg_layer_section_name(int cls);
// The display name of class 0..21 into text (at least 32 bytes); empty for
// a null document or another class.
void mfg_layer_class_name(zdoc_tag* doc, int cls, char* text);
// The name "OLAY.SHT1.O%d.NAME$" of user layer index + 1 into text
// (4,097 bytes) when index < "ZNOL"; 1 when it was read, else 0 (empty).
int mfg_user_layer_name(zdoc_tag* doc, int index, char* text);
// ":L1O%d" of user layer index + 1 into text (16 bytes) when index < "ZNOL":
// 1; else 0 with an empty text.
int mfg_user_layer_path(zdoc_tag* doc, int index, char* text);

// Flag i (class i + 1): 1 when the filter has no class criterion, else
// whether one of its ranges holds i + 1. count at most 25 is used.
void filter_layer_classes_get(const zseldata* filter, int* flags, int count);
// Replaces the class criterion: 100..32767, then one range per run of
// flagged classes (class 8 flagged flags class 12 too).
void filter_layer_classes_set(zseldata* filter, const int* flags, int count);
// Flag i: whether the filter's line criterion holds the line of section path
// i of the document (no criterion: all; a missing section: never).
void filter_sections_plotted(zdoc_tag* doc, const zseldata* filter, const char* const* paths, int* flags,
                             int count);
// Replaces the line criterion by the lines of the flagged paths (none when
// no path resolves).
void filter_sections_select(zdoc_tag* doc, zseldata* filter, const char* const* paths, const int* flags,
                            int count);
