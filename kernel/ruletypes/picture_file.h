// Picture files and picture data: a JPEG or PNG file read through the I/O
// channels into a picture item entered in the shared picture list, and the
// stored bytes of a picture (JPEG or the packed rows) made from its pixel
// rows or turned back into them.

#pragma once

#include <cstdint>
#include <vector>

struct zitem;
struct iostat;

// Files larger than this are not read.
constexpr long PICTURE_FILE_MAX = 64L * 1024 * 1024;
// Quality of the JPEG bytes a picture is given when it has none.
constexpr int PICTURE_QUALITY_DEFAULT = 80;

// The picture of the file as a new picture item (identity placement, sized
// from its resolution, 72 dots per inch when the file gives none, named by
// the file), entered in the shared picture list with sharing on; null when
// the file cannot be opened, is larger than PICTURE_FILE_MAX, is not a JPEG
// or PNG file, or cannot be decoded. The file is a JPEG when its upper-cased
// name contains ".JPG" or ".JPEG" or its bytes begin FF D8 FF; a JPEG keeps
// the file's bytes as its stored data (kind 3).
zitem* picture_file_load(const char* name);
// The picture of the next length bytes of a channel (JPEG or PNG) as a new
// picture item like picture_file_load's, without a name; status 0 when
// read, else 1 and null (a length of 0 or less, or past PICTURE_FILE_MAX,
// bytes missing, neither format, or a picture that does not decode).
zitem* picture_read(iostat* channel, int64_t length, int* status);
// Reads the rest of an open channel into out; false when the bytes pass
// PICTURE_FILE_MAX or the channel fails. The bytes go straight into a
// growable vector read in large pieces, not into a global-memory block that
// grows by 64 KiB per 128-byte read: that block had no bound, so one huge
// or endless file could take all memory, and nothing else needs such a
// block (the codecs read from and write to vectors), so none is kept.
bool picture_bytes_read(iostat* stream, std::vector<uint8_t>* out);
// Gives a picture item stored bytes when it has none: the bytes of its
// shared record when that has some, else JPEG bytes of the given quality for
// 8-bit grey and 24-bit colour rows, the packed rows for other formats.
// False when there are no rows to make them from or encoding fails.
bool picture_data_build(zitem* item, int quality);
bool picture_data_build_default(zitem* item);
// Decodes JPEG bytes (kind 3) into the pixel rows unless they are loaded;
// a kind-2 picture goes to picture_data_unload. False on a damaged block.
bool picture_data_load(zitem* item);
// Unpacks packed rows (kind 2) into the pixel rows, marks them loaded and
// drops the packed block; a kind-3 picture goes to picture_data_load.
bool picture_data_unload(zitem* item);
