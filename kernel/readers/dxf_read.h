// DXF reader: the one entry that turns a DXF text file into the item lists
// of the drawing and of its used blocks, with the attribute list (one entry
// per layer, line type and colour) and the font list of the drawing; also the
// HEADER section, the tuning line and the driver record of the restore.

#pragma once

#include <cstdint>

#include "kernel/readers/dxf_tables.h"

struct zitem;
struct iostat;
struct iofnptrs;

constexpr int DXF_DESIGN_NAME = 260;
constexpr int DXF_DESIGNS = 10001;   // the drawing and 10,000 blocks

// One entry of the caller's design array: 0 is the drawing, 1 on the blocks.
struct zdxfdesign {
    char name[DXF_DESIGN_NAME];
    zitem* items;     // owned by the entry after the read
};

// The record through which the restore asks for the DXF reader.
struct zdxfdriver {
    char id[4];
    int32_t word;
};

// Fills the driver record: "DXFc" and a zero word.
void dxf_driver_id(zdxfdriver* record);

// Reads the first line of the tuning file name: the ninth integer becomes the
// tuning flag, the tenth the hide-off-layers flag when there are exactly ten,
// the eleventh the third value when there are eleven. "ERROR!" for an empty
// file; a file that does not open leaves the I/O library's code.
void dxf_tuning_read(const char* name, char* code6, int32_t* hide, int32_t* tuning, int32_t* third);

// Reads the HEADER section (the channel after 2/HEADER) into header and sets
// the drawing's unit: 1.0 metric, 25.4 imperial, -1.0 when not given.
// "ERROR!" when the input ends in it.
// Reads the HEADER section; an $ACADVER that names no DXF version this
// reader knows gives "DXFVER"; $ACADVER and $DWGCODEPAGE set how the
// drawing's texts are decoded (dxf_input.codepage).
void dxf_header_read(iostat* channel, zdxfheader* header, char* code6, float* unit);
// True for the $ACADVER values of the DXF versions R1.2 to R2018.
bool dxf_version_known(const char* version);

// Reads the DXF file name (or the text the read functions give, when
// callback is not null) into designs (DXF_DESIGNS zeroed entries) and sets
// count. tuning may be empty; a first character of code 2 reads the file in
// inches. layers is set empty; attrs and fonts go to the caller. code6 is
// blank on success; "UIMISF" when the drawing has no readable ENTITIES,
// "ERROR!" for input that ends inside a table, block or entity, "UIDTMB" for
// more than 10,000 used blocks, "UILSPA" past the item limit of one read,
// "ZZSTOP" on the interrupt flag, else the I/O library's code. unit gets the
// drawing's unit from its header and is left alone without a HEADER.
void dxf_read(const char* file, const iofnptrs* callback, const char* tuning, zdxfdesign* designs, int32_t* count,
              zitem** layers, zitem** attrs, zitem** fonts, char* code6, float* unit);
