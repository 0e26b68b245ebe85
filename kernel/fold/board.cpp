// Reads the board build-up of a flat design from its "BRD." variables. A
// missing variable leaves its field zero; nothing is reported.

#include "kernel/fold/board.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"

namespace {

// Fills a zboard in one pass: board_read_layers zeroes it, takes the flat values, then lets
// read_family walk the numbered liners and mediums, and last adds the "3B" liner. Each number
// comes through read_real, mostly by way of real_or0, which turns a failed lookup into 0. State
// lives in the caller's board, apart from the message code, which is cleared at the end.
constexpr float IMH_MIN = 0.1f;
constexpr float WGHARA_INCH_FACTOR = 4882.4277f;   // weight per area of an inch document, to metric

bool read_real(zdoc_tag* doc, const char* name, float* value)
{
    float v = 0;
    if (!var_get_real(doc, name, &v))
        return false;
    *value = v;
    return true;
}

float real_or0(zdoc_tag* doc, const char* name)
{
    float v = 0;
    read_real(doc, name, &v);
    return v;
}

int32_t trunc32(float v)
{
    // Written as a negated test so that NaN, which fails every comparison, also gives 0; the limit
    // keeps the cast within int32_t.
    if (!(std::fabs(v) < 2.0e9f))
        return 0;
    return static_cast<int32_t>(std::trunc(v));
}

int16_t trunc16(float v)
{
    return static_cast<int16_t>(trunc32(v));
}

// True when the text variable exists and is not empty.
bool text_present(zdoc_tag* doc, const char* name)
{
    char buf[4097] = {};
    return var_get_string(doc, name, buf) && buf[0] != '\0';
}

// Reads layers of one family ("LIN" or "MED") into slots 1..max; returns the count.
int16_t read_family(zdoc_tag* doc, const char* family, int max, zboardlayerrec* slots, zboardflute* flutes)
{
    int16_t count = 0;
    char name[48];
    for (int n = 1; n <= max; n++) {
        float cal = 0;
        std::snprintf(name, sizeof name, "BRD.%s%d.CAL", family, n);
        if (!read_real(doc, name, &cal))
            break;
        slots[n - 1].caliper = cal;
        std::snprintf(name, sizeof name, "BRD.%s%d.BRD$", family, n);
        if (!text_present(doc, name))
            break;
        std::snprintf(name, sizeof name, "BRD.%s%d.COLOR", family, n);
        slots[n - 1].colour = trunc32(real_or0(doc, name));
        if (flutes) {
            std::snprintf(name, sizeof name, "BRD.%s%d.FLUH", family, n);
            flutes[n - 1].height = real_or0(doc, name);
            std::snprintf(name, sizeof name, "BRD.%s%d.FLUP", family, n);
            flutes[n - 1].pitch = real_or0(doc, name);
        }
        // Reached only by a layer with both caliper and board text, so with LIN1 and LIN3 but no
        // LIN2 the result is 1.
        count = static_cast<int16_t>(n);
    }
    return count;
}

}  // namespace

void board_read_layers(zdoc_tag* doc, zboard* board)
{
    // Comes before the null check, so that a null document still yields an empty board.
    std::memset(board, 0, sizeof *board);
    if (!doc)
        return;
    board->outer_imh = real_or0(doc, "BRD.OIMH");
    // Negative values fall to 0 here too; 0.05 becomes 0 while 0.2 stays.
    if (board->outer_imh < IMH_MIN)
        board->outer_imh = 0;
    board->inner_imh = real_or0(doc, "BRD.IIMH");
    if (board->inner_imh < IMH_MIN)
        board->inner_imh = 0;
    board->onp = trunc16(real_or0(doc, "BRD.ONP"));
    board->inp = trunc16(real_or0(doc, "BRD.INP"));
    board->enp = trunc16(real_or0(doc, "BRD.ENP"));
    board->wopt = trunc16(real_or0(doc, "BRD.WOPT"));
    if (board->wopt < 0)
        board->wopt = 0;
    board->wghara = real_or0(doc, "WGHARA");
    // In a document with unit 25.4, a stored 0.1 becomes about 488.24.
    if (doc->unit > 10.0f)
        board->wghara *= WGHARA_INCH_FACTOR;
    board->nliners = read_family(doc, "LIN", BOARD_LINERS, board->liners, nullptr);
    // The limit is BOARD_FLUTES, not BOARD_MEDIUMS: it keeps the flutes index in range and the
    // last medium slot free for the "3B" liner.
    board->nmediums = read_family(doc, "MED", BOARD_FLUTES, board->mediums, board->flutes);
    float cal3b = 0;
    if (read_real(doc, "BRD.LIN3B.CAL", &cal3b) && cal3b > 0) {
        board->has_lin3b = 1;
        board->mediums[BOARD_MEDIUMS - 1].caliper = cal3b;
        board->mediums[BOARD_MEDIUMS - 1].colour = trunc32(real_or0(doc, "BRD.LIN3B.COLOR"));
    }
    // Must follow the last lookup; it also wipes a code set before the call.
    msgcode_clear();
}
