// Numbers read from outside files, narrowed to the widths the records hold.
// A double becomes an int, a short or a float only when it is finite and fits;
// integer text is parsed with its range checked. Every reader goes through
// these, so a value out of range is refused, never stored wrapped or cut, and
// a record that refuses one is counted with what the import passed over.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>

// True, with *out set to v cut toward zero (as a cast would), when v is finite
// and its integer part fits an int; otherwise false and *out untouched.
inline bool real_to_int(double v, int* out)
{
    // The comparisons are false for NaN, so NaN is refused with the infinities.
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return false;
    *out = static_cast<int>(v);
    return true;
}

// As real_to_int for a 16-bit field.
inline bool real_to_short(double v, int16_t* out)
{
    if (!(v > -32769.0 && v < 32768.0))
        return false;
    *out = static_cast<int16_t>(v);
    return true;
}

// As real_to_int after rounding half up (floor(v + 0.5)).
inline bool real_round_to_int(double v, int* out) { return real_to_int(std::floor(v + 0.5), out); }

// As real_round_to_int for a 16-bit field.
inline bool real_round_to_short(double v, int16_t* out) { return real_to_short(std::floor(v + 0.5), out); }

// True, with *out set to v in single precision, when v is finite and its
// rounding to float stays finite; otherwise false and *out untouched.
inline bool real_to_float(double v, float* out)
{
    const float f = static_cast<float>(v);
    if (!std::isfinite(f))
        return false;
    *out = f;
    return true;
}

// The largest magnitude a reader takes for a length or coordinate in file
// units: no drawing unit makes a larger one a size a design can hold, and
// below it scaling by a unit factor and the geometry after it stay finite.
constexpr double file_real_max = 1e30;

// True when v is finite and within file_real_max.
inline bool real_in_file_range(double v) { return v >= -file_real_max && v <= file_real_max; }

// True when every one of the values is finite (for coordinates already in
// single precision, such as those sscanf gives, where a too-long number
// comes back as an infinity).
inline bool reals_finite(std::initializer_list<float> values)
{
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

struct zitem;

// True when every coordinate, length and angle of the item's geometry is
// finite: readers refuse items that would hold an infinity or a NaN.
bool item_geometry_finite(const zitem* item);
// True when item_geometry_finite holds for every item of the list.
bool itemlist_geometry_finite(const zitem* list);
// True when every coordinate, length and angle of the item's (every item's)
// geometry is finite and no larger than limit in size: a reader refuses what
// a workspace record cannot hold.
bool item_geometry_within(const zitem* item, float limit);
bool itemlist_geometry_within(const zitem* list, float limit);

// Parses an integer at text in the base (leading blanks and a sign allowed,
// as strtol takes them). True with *out and *end (the first character after
// the digits) when there are digits and the value fits a long; false when
// there are no digits (*end = text) or the value is out of range (*end after
// the digits).
bool text_to_long(const char* text, const char** end, long* out, int base = 10);

// As text_to_long in base 10 for an int.
bool text_to_int(const char* text, const char** end, int* out);

// Records and entities that readers pass over because a value in them was
// out of range or not finite are counted in the running import's record of
// what it passed over (import_skips.h), under this kind.
constexpr const char* FILE_VALUE_OUT_OF_RANGE = "value out of range";
void file_values_refused_note();
// The count of that kind in the running import's record.
int64_t file_values_refused();
