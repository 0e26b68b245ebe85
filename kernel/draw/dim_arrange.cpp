// Tidying of a design's dimensions for output drawings.

#include "kernel/draw/dim_arrange.h"

#include "kernel/lang/numfmt.h"
#include "kernel/model/document.h"
#include "kernel/model/item.h"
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
