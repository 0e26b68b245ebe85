// Picture files: a JPEG or PNG file read into a picture item whose raster
// holds the decoded pixels (24-bit colour rows) and, for a JPEG, the file's
// own bytes as its stored data.

#pragma once

struct zitem;

// Files larger than this are not read.
constexpr long PICTURE_FILE_MAX = 64L * 1024 * 1024;

// The picture of the file as a new picture item (identity placement, sized
// from its resolution, 72 dots per inch when the file gives none), or null
// when the file cannot be opened, is not a JPEG or PNG file, or cannot be
// decoded. The file is a JPEG when its upper-cased name contains ".JPG".
zitem* picture_file_load(const char* name);
