// GDI stand-in: the font part of the Windows graphics interface that the
// kernel's TrueType code calls (face enumeration, logical fonts, text extents,
// native glyph outlines) and the KERNEL32 global-memory calls it uses, made
// from FreeType and the fonts installed under /usr/share/fonts (or the folder
// that KVD_FONT_DIR names). Face names are matched without regard to case;
// a few common Windows face names are enumerated as the installed families
// that stand in for them.

#pragma once

#include <cstdint>

#include "platform/win/codepage.h"

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef unsigned int UINT;
typedef int BOOL;
typedef char CHAR;
typedef intptr_t LPARAM;

struct gdi_dc;
struct gdi_object;
struct gdi_global;
typedef gdi_dc* HDC;
typedef gdi_object* HGDIOBJ;
typedef gdi_object* HFONT;
typedef gdi_global* HGLOBAL;

constexpr int LF_FACESIZE = 32;
constexpr DWORD GDI_ERROR = 0xFFFFFFFFu;
constexpr UINT GGO_METRICS = 0;
constexpr UINT GGO_NATIVE = 2;
constexpr WORD TT_POLYGON_TYPE = 24;
constexpr WORD TT_PRIM_LINE = 1;
constexpr WORD TT_PRIM_QSPLINE = 2;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr DWORD TRUETYPE_FONTTYPE = 4;

enum : BYTE {
    ANSI_CHARSET = 0,
    DEFAULT_CHARSET = 1,
    SHIFTJIS_CHARSET = 128,
    HANGUL_CHARSET = 129,
    GB2312_CHARSET = 134,
    CHINESEBIG5_CHARSET = 136,
    GREEK_CHARSET = 161,
    TURKISH_CHARSET = 162,
    HEBREW_CHARSET = 177,
    ARABIC_CHARSET = 178,
    BALTIC_CHARSET = 186,
    RUSSIAN_CHARSET = 204,
    EASTEUROPE_CHARSET = 238,
};

struct LOGFONTA {
    LONG lfHeight;           // > 0 cell height, < 0 em height
    LONG lfWidth;            // average character width; 0 natural
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
};

struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    BYTE tmItalic;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

struct POINT {
    LONG x;
    LONG y;
};

// 16.16 fixed point: fraction first, as the native outline stores it.
struct FIXED {
    WORD fract;
    int16_t value;
};

struct MAT2 {
    FIXED eM11;
    FIXED eM12;
    FIXED eM21;
    FIXED eM22;
};

struct GLYPHMETRICS {
    UINT gmBlackBoxX;
    UINT gmBlackBoxY;
    POINT gmptGlyphOrigin;
    int16_t gmCellIncX;
    int16_t gmCellIncY;
};

// The native outline buffer is a sequence of polygons; each begins with a
// header of 16 bytes (DWORD byte count of the polygon, DWORD type 24, start
// point as two FIXED) followed by curve records (WORD type, WORD point count,
// the points as pairs of FIXED). All values little-endian.
constexpr int TTPOLYGONHEADER_SIZE = 16;
constexpr int TTPOLYCURVE_HEAD_SIZE = 4;
constexpr int POINTFX_SIZE = 8;

typedef int (*FONTENUMPROCA)(const LOGFONTA* font, const TEXTMETRICA* metric, DWORD type, LPARAM param);

HDC CreateCompatibleDC(HDC reference);
BOOL DeleteDC(HDC dc);
// Calls proc once per installed face and character set that match the
// font's face name (empty: every face) and character set (DEFAULT_CHARSET:
// every set); stops when proc returns 0. Returns the last value of proc.
int EnumFontFamiliesExA(HDC dc, LOGFONTA* font, FONTENUMPROCA proc, LPARAM param, DWORD flags);
// A face that is not installed gets the default face (DejaVu Sans).
HFONT CreateFontIndirectA(const LOGFONTA* font);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
int SetTextCharacterExtra(HDC dc, int extra);
BOOL GetTextExtentPoint32A(HDC dc, const char* text, int length, SIZE* size);
DWORD GetGlyphOutlineA(HDC dc, UINT ch, UINT format, GLYPHMETRICS* metrics, DWORD buffer_size,
                       void* buffer, const MAT2* transform);

HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);
// Resizes an unlocked block (new bytes zero) and returns it; null for a
// locked block or a null one, which keep what they hold.
HGLOBAL GlobalReAlloc(HGLOBAL block, size_t bytes, UINT flags);
// The size of the block in bytes (0 for none).
size_t GlobalSize(HGLOBAL block);

// Stand-in settings: a face name enumerated as another installed family
// (the built-in ones map Arial, Helvetica, Times New Roman, Courier New and
// the like to the DejaVu families); an empty target removes the alias.
void gdi_face_alias_set(const char* alias, const char* target);
// Forgets the scanned font folder so that the next call scans it again.
void gdi_font_rescan();
// The character sets asked for by the enumerations since the last reset.
int gdi_enum_log(BYTE* sets, int cap);
void gdi_enum_log_reset();
