// Free functions of the library: make, copy and free items, compare points,
// measure extents, convert curves and read texts without a document object.
// Items a host gets from these functions are the host's to free.
#pragma once

#include "KVDLib/kvdlib_export.h"
#include "KVDLib/kvdlib_types.h"

namespace KVDLib {

class CCadDoc;
struct zartworkpanel;        // kvd_reader.h
struct zdynartplaceholder;   // kvd_writer.h

// A new zeroed item of the kind (0 to 13), null for another kind.
KVDLIB_API zitem* NewItem(zitemtype kind);
// A deep copy with its link cleared; null for null.
KVDLIB_API zitem* CopyItem(zitem* item);
// Frees one item with what it owns and clears the pointer.
KVDLIB_API void DeleteItem(zitem** item);
// Frees every item of the list and clears the head.
KVDLIB_API void DeleteItemList(zitem** list);

// True when the points agree within 0.005 in x and in y.
KVDLIB_API bool SamePoint(zcoord_tag* a, zcoord_tag* b);
// Widens into so that it holds box.
KVDLIB_API void AddExtent(zsize_tag* box, zsize_tag* into);
// The extent of a line or arc segment (its ends and the axis extremes an arc passes).
KVDLIB_API void LineExtent(zgeomline_tag* segment, zsize_tag* box);
// The extent of a bezier (its ends and its interior extremes).
KVDLIB_API void BezierExtent(zbezier* bezier, zsize_tag* box);
// The identity transform.
KVDLIB_API ztransform_tag GetNullTrans();

// Replaces the arcs (and beziers) of the list by chains of straight lines:
// the value chooses the piece count (above 0 a step, 0 or below the
// tolerance rule).
KVDLIB_API void ConvertArcsToLines(zitem** list, float tolerance);
// Replaces the arcs of the list by one to four beziers each.
KVDLIB_API void ConvertArcsToBeziers(zitem** list);
// Replaces the beziers of the list by arcs and lines, with the document's
// settings when doc is given.
KVDLIB_API void ConvertBeziersToArcs(CCadDoc* doc, zitem** list);
// Replaces the first item of the list by its plain geometry: a text by its
// rows, symbols and fractions as plain texts, an arrow by its shaft and head
// lines, a dimension by its lines and text. With the flag arrows stay arrows
// and the heads of dimensions become arrow items. The rest of the list
// follows unchanged.
KVDLIB_API void ConvertDimToLines(CCadDoc* doc, zitem** item, unsigned char flag);
// Replaces the lines of special rule types (perforations, zippers, waves,
// tear tapes and the others) in the list by their plain geometry, with the
// document's rule types.
KVDLIB_API void ExpandSpecialRules(CCadDoc* doc, zitem** list);

// The characters of a text chain: 0 for a null chain; with a buffer the
// characters are copied and terminated and their number returned (the
// buffer needs the text's length plus one); without one the stored length.
KVDLIB_API int GetTextStr(ztextstrblk_tag* chain, char* buffer);
// The text's reference point moved by 0.31 x size along and 0.35 x size
// across its direction.
KVDLIB_API zcoord_tag FudgeTextPos(zplottext* text);

// Reads the artwork panel of the section of the document into the record
// (cleared first). Nothing when the document or the section is null.
KVDLIB_API void GetArtworkPanelInfo(CCadDoc* doc, zitemtree* section, zartworkpanel* panel);
// Reads the dynamic-art placeholder of the section into the record (cleared
// first); centre, width, height and angle come from its frame, mapped
// through the transform when mapped is true.
KVDLIB_API void GetDynamicArtInfo(CCadDoc* doc, zitemtree* section, zdynartplaceholder* placeholder,
                                  bool mapped, ztransform_tag transform);

// The folder of the runtime files (message file, templates, tables) the
// library reads: KVD_DATA when set, else the data folder installed beside the
// library. Copies it, terminated and cut to size - 1 bytes, into folder (when
// size > 0) and returns 1 when the folder holds the message file
// "messages.txt", else 0.
KVDLIB_API int GetDataFolder(char* folder, int size);

// The code page of the texts that the library holds and takes: the
// process's Windows code page (1252 unless the environment variable
// KVD_CODEPAGE names another), in which names, command texts, variables and
// console output are; a host converts them to and from its terminal's
// encoding.
KVDLIB_API unsigned int GetTextCodePage();

// Where the last command a host ran (CCadDoc::ExeCommand) failed inside a
// command file it read (REAd, EXEcute and the like): the file's name as the
// command gave it, cut to size - 1 bytes, into source and its line number
// into line; returns 1. When that command did not fail, or failed on its own
// line, 0 (line 0, source empty).
KVDLIB_API int GetLastErrorPlace(char* source, int size, int* line);

// The files that led to that place, counted outward: 0 gives what
// GetLastErrorPlace gives, 1 the file whose statement read that file (its
// name as given and the line of that statement), 2 the file that read that
// one, and so on; returns 1. Past the outermost file, or when there is no
// place, 0 (line 0, source empty). A compiled program on the way has no
// line: 1 with line 0.
KVDLIB_API int GetLastErrorPlaceAt(int outward, char* source, int size, int* line);

}  // namespace KVDLib
