// Tidying of a design's dimensions for output drawings.

#include "kernel/draw/dim_arrange.h"

#include "kernel/lang/numfmt.h"
#include "kernel/model/document.h"
#include "kernel/model/item.h"
#include "kernel/runtime/zstate.h"
#include "kernel/ruletypes/dim_text.h"

namespace {

constexpr float INCH_DOC_UNIT = 10.0f;

} // namespace

void dim_format_fix_decimals(const zdoc_tag* doc, zdimitem* d)
{
    d->rounding = 0;
    char letter = 'D';
    int width = 0, decimals = 0;
    numfmt_unpack(d->numfmt, &letter, &width, &decimals);
    const bool inch = d->unit_type != 0 || (doc != nullptr && doc->unit > INCH_DOC_UNIT);
    const int least = inch ? 3 : 2;
    if (decimals < least)
        decimals = least;
    if (letter == 'Q' || letter == 'f' || letter == 'q' || letter == '\'' || letter == '`')
        letter = 'F';
    d->numfmt = numfmt_code(width, decimals, letter);
}

int16_t dim_value_unit_divisor(const zdoc_tag* doc, const zdimitem* d)
{
    char letter = 'D';
    int width = 0, decimals = 0;
    numfmt_unpack(d->numfmt, &letter, &width, &decimals);
    const bool inch = (d->unit_type & 1) != 0 || (d->unit_type == 0 && doc != nullptr && doc->unit > 1.0f);
    if (inch) {
        if (d->rounding > 0)
            return d->rounding;
        if (letter == '`' || letter == '\'')
            return static_cast<int16_t>(zdispfmt != nullptr && zdispfmt->fraction_mode != 0 ? 20 : 16);
    }
    if (decimals > 4)
        return 0;
    int16_t unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit = static_cast<int16_t>(unit * 10);
    return unit;
}

float dim_value_rounded(const zdoc_tag* doc, const zdimitem* d)
{
    const int16_t unit = dim_value_unit_divisor(doc, d);
    double v = d->value;
    if (unit == 20)
        return static_cast<float>(numfmt_round_twentieths(v));
    if (unit > 0)
        value_round_to(unit, &v);
    return static_cast<float>(v);
}
