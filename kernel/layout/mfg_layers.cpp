// Manufacturing layer classes and their filter criteria: the table of the 22
// fixed layers, user layer names and paths, and the class and section-line
// criteria that a layout's view plots by.

#include "kernel/layout/mfg_layers.h"

#include <cstdio>
#include <cstring>

#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/itemref.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/zstate.h"

namespace {

// Both strings are literals that live as long as the program. The display name is cut at 31
// characters by mfg_layer_class_name, so a longer one would be shown incomplete.
struct mfg_class {
    const char* section;
    const char* display;
};

// The position in this table is the class number that callers pass in: 0 is "L1" and 21 is
// "COUNTER". Moving an entry renumbers the layers for every caller.
constexpr mfg_class mfg_classes[MFG_LAYER_CLASSES] = {
    {"L1", "Designs"},
    {"SHEET", "Sheet"},
    {"DIE", "Dieboard"},
    {"STRIP", "Stripping rules"},
    {"MSTRIP", "Upper stripping board"},
    {"FSTRIP", "Lower stripping board"},
    {"GUILL", "Front waste separator"},
    {"VARNISH", "Coating blanket"},
    {"FINGERS", "Gripper fingers"},
    {"RUBBER", "Die rubber"},
    {"RLAYOUT", "Rubber sheet layouts"},
    {"RCOVER", "Rubber plastic cover"},
    {"BLANK", "Blanking"},
    {"RULEPATH", "Rule Path"},
    {"USER1", "User defined 1"},
    {"USER2", "User defined 2"},
    {"USER3", "User defined 3"},
    {"BLKFRAME", "Blanker frame"},
    {"BLKLTOOL", "Blanker lower board"},
    {"BLKUTOOL", "Blanker upper board"},
    {"BLKPUSHER", "Blanker pushers"},
    {"COUNTER", "Steel counter"},
};

// The classes a caller can flag end at 25, so an open range starting here never covers one of
// them.
constexpr int CLASS_RANGE_LO = 100;

// A document without "ZNOL" counts as having no user layers, and the failed read leaves no message
// code behind. A fraction is dropped, so 2.9 gives 2.
int user_layer_count(zdoc_tag* doc)
{
    float znol = 0.0f;
    if (var_get_real(doc, "ZNOL", &znol) == 0) {
        msgcode_clear();
        return 0;
    }
    return static_cast<int>(znol);
}

// The line of the section path in the document; -1 when it is missing.
int section_path_line(zdoc_tag* doc, const char* path)
{
    zitemref ref{};
    // A path that resolves to something without a section is treated like a missing one.
    if (doc == nullptr || path == nullptr || !doc_path_resolve(doc, path, &ref) || ref.section == nullptr) {
        msgcode_clear();
        return -1;
    }
    return ref.section->first;
}

}  // namespace

int mfg_layer_class_count()
{
    return MFG_LAYER_CLASSES;
}

const char* mfg_layer_section_name(int cls)
{
    return cls >= 0 && cls < MFG_LAYER_CLASSES ? mfg_classes[cls].section : nullptr;
}

void mfg_layer_class_name(zdoc_tag* doc, int cls, char* text)
{
    text[0] = '\0';
    if (doc != nullptr && cls >= 0 && cls < MFG_LAYER_CLASSES)
        std::snprintf(text, 32, "%s", mfg_classes[cls].display);
}

int mfg_user_layer_name(zdoc_tag* doc, int index, char* text)
{
    text[0] = '\0';
    // The index counts from 0 but the variable names from 1: with "ZNOL" at 3, index 2 reads "O3"
    // and index 3 is refused.
    if (doc == nullptr || index < 0 || index >= user_layer_count(doc))
        return 0;
    char var[48];
    std::snprintf(var, sizeof var, "OLAY.SHT1.O%d.NAME$", index + 1);
    int found = var_get_string(doc, var, text);
    msgcode_clear();
    return found;
}

int mfg_user_layer_path(zdoc_tag* doc, int index, char* text)
{
    text[0] = '\0';
    if (doc == nullptr || index < 0 || index >= user_layer_count(doc))
        return 0;
    std::snprintf(text, 16, ":L1O%d", index + 1);
    return 1;
}

void filter_layer_classes_get(const zseldata* filter, int* flags, int count)
{
    const zcriterion* c = filter_find_key(filter, CK_CLASS);
    for (int i = 0; i < count && i < ONEUP_LAYER_CLASSES; ++i)
        flags[i] = c == nullptr || filter_has_int_range(filter, CK_CLASS, static_cast<int16_t>(i + 1)) ? 1 : 0;
}

void filter_layer_classes_set(zseldata* filter, const int* flags, int count)
{
    // Slot 0 stays 0, so the look back at on[c - 1] below is valid for class 1 too.
    int on[ONEUP_LAYER_CLASSES + 1] = {};
    for (int i = 0; i < count && i < ONEUP_LAYER_CLASSES; ++i)
        on[i + 1] = flags[i] != 0 ? 1 : 0;
    if (on[8] != 0)
        on[12] = 1;
    // The old criterion must go first. filter_set_value then creates a new one holding only 100,
    // which is why the lookup on the next line is used unchecked to open its upper end.
    filter_remove_key(CK_CLASS, filter);
    filter_set_value(CK_CLASS, CLASS_RANGE_LO, filter);
    filter_find_key(filter, CK_CLASS)->v.i.hi = RANGE_OPEN_HIGH;
    for (int c = 1; c <= ONEUP_LAYER_CLASSES; ++c) {
        // Only the first class of a run gets past this test. Flags for 1, 2, 3 and 8 give the
        // ranges 1..3, 8..8 and 12..12.
        if (on[c] == 0 || on[c - 1] != 0)
            continue;
        int last = c;
        while (last + 1 <= ONEUP_LAYER_CLASSES && on[last + 1] != 0)
            ++last;
        filter_add_range(CK_CLASS, static_cast<int16_t>(c), static_cast<int16_t>(last), filter);
    }
}

void filter_sections_plotted(zdoc_tag* doc, const zseldata* filter, const char* const* paths, int* flags,
                             int count)
{
    bool all = filter_find_key(filter, CK_LINES) == nullptr;
    for (int i = 0; i < count; ++i) {
        int line = section_path_line(doc, paths[i]);
        flags[i] = line > 0 && (all || filter_has_int_range(filter, CK_LINES, static_cast<int16_t>(line))) ? 1 : 0;
    }
}

void filter_sections_select(zdoc_tag* doc, zseldata* filter, const char* const* paths, const int* flags,
                            int count)
{
    // If no flagged path resolves, the filter ends up with no line criterion, which
    // filter_sections_plotted reads as every existing section being plotted.
    filter_remove_key(CK_LINES, filter);
    for (int i = 0; i < count; ++i) {
        if (flags[i] == 0)
            continue;
        int line = section_path_line(doc, paths[i]);
        if (line <= 0)
            continue;
        // The first line found has to create the criterion; later ones are added to it as ranges
        // of a single line.
        if (filter_find_key(filter, CK_LINES) == nullptr)
            filter_set_value(CK_LINES, static_cast<int16_t>(line), filter);
        else
            filter_add_range(CK_LINES, static_cast<int16_t>(line), static_cast<int16_t>(line), filter);
    }
}
