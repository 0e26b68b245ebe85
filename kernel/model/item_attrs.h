// Item attribute criteria: reduces one item to the attributes that selection
// criteria test (type codes, sizes, angles, lengths, bridges, section class
// and names) and tests every criterion of a filter's first list against them.
// Scans and the item filters of the workspace model call it for every
// candidate item. Also the range nodes of criteria and the class criterion
// of plotted layer types (key 25).
#pragma once

#include <cstdint>

struct zitem;
struct zdoc_tag;
struct zseldata;
struct zcriterion;
struct zscandata;
struct zcriterion;

struct zitemattrs {
    int32_t kind;
    int16_t type;          // the item's type code (a text's font code)
    int16_t rule;          // lines and beziers: type code or the scan's override
    int16_t subtype;
    float size;
    float angle;
    float slant;
    float length;
    float pointage;        // 255 read as 1.5
    int16_t pointage_code; // the pointage as stored
    int16_t bridge_count;
    float bridge_width;
    float nick_width;
    float radius;          // negative for a straight line
    float value;
    int16_t section_class; // 0 for an include
    float start_angle;
    float end_angle;
    char section_name[10];
    const char* include_path;  // empty text when none
};

// Fills the attributes of an item; a scan with an active rule override
// (bridges mode and special-rule bridge count above 0) gives a line its rule
// code, bridge count and width.
void item_attrs_get(const zitem* item, const zscandata* scan, zitemattrs* out);
// The same; the tangent angles at the ends of lines and beziers (the costly
// part, read only by the line-rotation criterion) only when asked for.
void item_attrs_fill(const zitem* item, const zscandata* scan, bool angles, zitemattrs* out);
// For a line under a scan level with a placement: lengths and widths (and a
// positive radius) divided by the placement's scale.
void item_attrs_unscale(const zscandata* scan, zitemattrs* attrs);
// True when the attributes meet every criterion of the filter's first list.
bool filter_criteria_match(zdoc_tag* doc, const zitemattrs* attrs, const zseldata* filter);
// The full test used while scanning: kinds, graphics-only filters, criteria.
bool item_filter_match_scan(const zseldata* filter, const zscandata* scan, const zitem* item);
bool criterion_range_holds(int16_t value, const zcriterion* range);
bool criterion_name_match(const char* name10, const zcriterion* criterion);
bool criterion_path_match(const char* text, const zcriterion* criterion);

constexpr int LAYER_CLASS_FLAGS_MAX = 25;    // flags of classes 1..25 a filter takes

// A range node lo..hi of the criterion key, from the criteria pool.
zcriterion* criterion_range_new(int32_t key, int lo, int hi);
// Puts a chain of ranges at the head of the filter's criteria (nothing for a
// null chain).
void filter_ranges_put_first(zseldata* filter, zcriterion* chain);
// flags[i] (class i + 1) = whether the filter's class criterion holds the
// class; all 1 without the criterion.
void filter_layer_classes_get(const zseldata* filter, uint8_t* flags, int count);
// The filter's class criterion becomes 100..32767 and 0..0 (a layout's own
// sections) followed by one range per run of flagged classes (class 8
// brings class 12); at most 25 flags count.
void filter_layer_classes_set(zseldata* filter, const uint8_t* flags, int count);
