// Stored images and embedded files of a workspace file: the pixel data of
// the raster images that image records refer to by number (part 16) and
// whole files that the user asked to embed (part 22), both written as byte
// streams that run on across block boundaries.

#pragma once

#include <array>
#include <cstdint>

#include "kernel/files/block_access.h"

struct zimage;

constexpr int EMBED_FILES_MAX = 40;

// The files named for embedding in a save.
struct zembedfiles {
    std::array<std::array<char, WS_NAME_MAX + 1>, EMBED_FILES_MAX> paths;
    std::array<uint8_t, EMBED_FILES_MAX> flags;
    int16_t count;
};

// Writes part 16: the images numbered 1 to the file's image count.
void images_write(zplacedlist* list, zwsfile* ws);
// One image in the form of the save mode: 4 zero bytes and the stored data
// (save mode 0 or 3 and above), or its rows with a u16 length each and, for
// colour-table formats, the colour table (save modes 1 and 2).
void image_data_write(zwsfile* ws, zplacedlist* list, zimage* image);
void image_palette_write(const zimage* image);
// Whether a save of this mode records a picture held in a file of its own as
// such (the 213 record, modes 0 and 5 and above), so that its pixels are not
// stored.
inline bool image_held_elsewhere_in_file(int save_mode)
{
    return save_mode == 0 || save_mode >= 5;
}
// Writes part 22: per file its bare name, a zero byte, a u32 size and its
// bytes. A file that does not open is left out; the size written is the
// number of bytes copied.
void embedded_files_write(zplacedlist* list, const zembedfiles* files, zwsfile* ws);
// The bare name of a path (what follows its last "/", "\" or ":"), false when
// nothing usable is left ("", ".", "..") or it is longer than WS_NAME_MAX.
bool embedded_bare_name(const char* path, char* out);
