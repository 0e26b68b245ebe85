// Lengths of the records and instructions found at a position of the
// interpreter state's I-code pages.

#include "kernel/core/icode_lengths.h"

#include "kernel/core/block_pages.h"
#include "kernel/core/block_records.h"

int icode_record_length(bool workspace, int page, int pos)
{
    const uint8_t* at = icode_pages_base() + (page - 1) * ICODE_PAGE_SIZE + (pos - 1);
    int b = at[0];
    // The byte after the first is read only by the codes that need it; a code
    // at the last position of a page has none and counts as no instruction.
    auto next = [&]() -> int { return pos < ICODE_PAGE_SIZE ? at[1] : -1; };
    if (workspace) {
        if (b < 208 || b == 245)
            return 0;
        switch (b) {
        case 208: case 209: case 217: case 235: case 236: return 3;
        case 210: case 214: case 215: case 216: case 220: case 227: case 229:
        case 231: case 232: case 233: case 234: return 2;
        case 211: case 225: case 237: case 238: case 239: case 240: case 241: return 5;
        case 212: case 226: case 248: case 249: case 250: return 17;
        case 218: return 78;
        case 219: return 34;
        case 228: return 21;
        case 230: return 1;
        case 242: case 243: case 244: return 9;
        case 246: return 13;
        case 247: return 73;
        case 251: case 252: return 25;
        case 253: return 26;
        default: {  // 213, 221..224, 254, 255
            int n = next();
            return n < 0 ? 0 : n;
        }
        }
    }
    return icode_length_of(at, pos < ICODE_PAGE_SIZE);
}
