// The automatic-bridge table of a document: its defaults.

#include "kernel/ruletypes/auto_bridge.h"

#include <cmath>

#include "kernel/model/document.h"

void doc_bridge_table_init(zdoc_tag* doc)
{
    zautobridge& t = doc->bridge_table;
    t.widths = {1.19f, 1.5875f, 3.175f, 4.7625f, 0.0f};
    t.lengths = {0.0f, 3.175f, 12.7f, 19.05f, 0.0f};
    t.mode = 1;
    t.on = 1;
    t.line_limits = {19.05f, 82.55f, 304.8f, 0.0f, 0.0f};
    t.arc_limits = {63.5f, 0.0f, 0.0f, 0.0f, 0.0f};
}

int16_t bridge_count_standard(float length, bool arc)
{
    static constexpr float line_limits[AUTOBRIDGE_LIMITS] = {20.0f, 80.0f, 300.0f, 0.0f, 0.0f};
    static constexpr float arc_limits[AUTOBRIDGE_LIMITS] = {60.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const float* limits = arc ? arc_limits : line_limits;
    int e = 0;
    while (e < AUTOBRIDGE_LIMITS && limits[e] != 0.0f && !(limits[e] > length + 0.005f))
        ++e;
    if (e < AUTOBRIDGE_LIMITS && limits[e] != 0.0f)
        return static_cast<int16_t>(e);
    if (e <= 1 || arc)
        return static_cast<int16_t>(e);
    float a = limits[e - 1], b = limits[e - 2];
    if (a >= length)
        return static_cast<int16_t>(e);
    double more = std::floor((static_cast<double>(length) + 0.005 - a) / (a - b));
    double count = e + more;
    return static_cast<int16_t>(count > 32767.0 ? 32767.0 : count);
}

int bridge_count_from_table(const zautobridge* table, float length, bool arc)
{
    constexpr float tol = 0.005f;
    constexpr int count_max = 100;
    const std::array<float, AUTOBRIDGE_LIMITS>& limits = arc ? table->arc_limits : table->line_limits;
    int e = AUTOBRIDGE_LIMITS;
    for (int i = 0; i < AUTOBRIDGE_LIMITS; ++i) {
        if (limits[i] == 0.0f || limits[i] > length + tol) {
            e = i;
            break;
        }
    }
    if (e < AUTOBRIDGE_LIMITS && limits[e] != 0.0f)
        return e;
    if (e <= 1)
        return e;
    float a = limits[e - 1];
    float b = limits[e - 2];
    if (a >= length || a - b <= 0.0f)
        return e;
    double more = (static_cast<double>(length) + tol - a) / (a - b);
    double n = e + (more > count_max ? count_max : static_cast<int>(more));
    return n > count_max ? count_max : static_cast<int>(n);
}

int bridge_count_by_length(const zdoc_tag* doc, float length, bool arc)
{
    if (doc == nullptr)
        return 0;
    return bridge_count_from_table(&doc->bridge_table, length, arc);
}

float bridge_size_by_length(const zdoc_tag* doc, float length)
{
    if (doc == nullptr)
        return 0.0f;
    const zautobridge& t = doc->bridge_table;
    float w = t.widths[0];
    for (int k = 1; k < AUTOBRIDGE_LIMITS; ++k) {
        if (t.lengths[k] == 0.0f || t.lengths[k] > length + 0.005f)
            break;
        w = t.widths[k];
    }
    return w;
}
