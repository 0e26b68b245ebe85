// ASHL file container: the header and side sections of a drawing, the
// framing of its tagged records, and the library's messages and error exit.
// A failure is recorded in the context's status; the readers return at once
// and the document reader closes the file and frees what was read.

#include "kernel/readers/ashl_container.h"

#include <cstring>

#include "kernel/readers/ashl_codec.h"
#include "kernel/readers/ashl_document.h"
#include "kernel/readers/ashl_objects.h"
#include "platform/utf8fs/utf8fs.h"
#include "platform/win/msgbox.h"

namespace {

// Counts dropped objects over all reads of the process, not per file, until vtlObjectWarningReset
// is called.
int object_warnings = 0;
constexpr int object_warnings_shown = 10;

// Reads four bytes, highest first. The casts come before the shifts because a byte promotes to
// int, where a shift by 24 could reach the sign bit.
uint32_t be32(const unsigned char* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Sets just the document and the flags. The status, tables, counts and file are used by the
// callers without being set, so this counts on vtlAlloc returning zeroed memory.
io_buf* context_new(vtlDoc* doc)
{
    io_buf* f = static_cast<io_buf*>(vtlAlloc(sizeof(io_buf)));
    if (!f)
        return nullptr;
    f->doc = doc;
    f->openFlags = 1;
    return f;
}

// Action 2 reads the class table and action 4 releases it; other actions do nothing.
// vtlLayerSection and its like are called through the same signature.
void class_section(io_buf* f, int action)
{
    if (action == 4) {
        if (f->classes)
            vtlPoolFree(f->classes);
        f->classes = nullptr;
        // Pointer and counts go back to empty together, so a second release finds nothing to free
        // and lookups see an empty table.
        f->classCount = f->classCapacity = 0;
        return;
    }
    if (action != 2)
        return;
    int32_t n = -1;
    // The upper limit is checked before the allocation, so a damaged count cannot ask for more
    // than VTL_MAX_CLASSES + VTL_TYPE_COUNT entries.
    if (vtlFormat(f, "i", &n) != 0 || n < 0 || n > static_cast<int32_t>(VTL_MAX_CLASSES)) {
        vtlFail(f, VTL_BAD_DATA, "SFile has been corrupted. Cannot read.", nullptr);
        return;
    }
    // Room for every registered type that a reader may look up besides.
    uint32_t capacity = static_cast<uint32_t>(n) + VTL_TYPE_COUNT;
    f->classes = static_cast<vtlClassEntry*>(vtlAlloc(capacity * sizeof(vtlClassEntry)));
    if (!f->classes) {
        vtlFail(f, VTL_BAD_DATA, "SOut of memory", nullptr);
        return;
    }
    f->classCapacity = capacity;
    for (int32_t i = 0; i < n && f->status == 0; i++) {
        // One byte longer than the capacity: a name that fills all 256 characters gets no
        // terminator from the C format, so it is written at name[cap], where cap holds the stored
        // length afterwards.
        char name[257];
        uint16_t cap = 256;
        int16_t version = 0;
        vtlFormat(f, "C", &cap, name);
        name[cap] = '\0';
        if (f->formatVersion >= 1)
            vtlFormat(f, "s", &version);
        vtlClassEntry* e = &f->classes[f->classCount++];
        // Looks up the name before it is cut to 27 characters for the table, so that a long name
        // can still match.
        e->typeId = vtlTypeIdByName(name);
        e->version = f->formatVersion >= 1 ? static_cast<uint16_t>(version) : 0;
        // Leaves the last byte of the field untouched; the zero that vtlAlloc put there ends a
        // name of 27 characters or more.
        std::strncpy(e->name, name, sizeof e->name - 1);
    }
}

// Follows the same action codes as class_section. The table serves vtlResolveLength, which looks
// up lengths too large to be stored in the record itself.
void long_section(io_buf* f, int action)
{
    if (action == 4) {
        if (f->longLengths)
            vtlPoolFree(f->longLengths);
        f->longLengths = nullptr;
        f->longCount = f->longCapacity = 0;
        return;
    }
    if (action != 2)
        return;
    int32_t unused = 0, n = 0;
    // The first integer has no use here but must be read to reach the count behind it.
    vtlFormat(f, "ii", &unused, &n);
    // An entry takes at least one byte, so a count above the bytes left is refused before it can
    // size the allocation.
    if (f->status != 0 || !vtlCountFits(f, n))
        return;
    // The extra element keeps the request above zero bytes when the table is empty.
    f->longLengths = static_cast<int32_t*>(vtlAlloc((static_cast<size_t>(n) + 1) * sizeof(int32_t)));
    if (!f->longLengths) {
        vtlFail(f, VTL_BAD_DATA, "SOut of memory", nullptr);
        return;
    }
    f->longCapacity = static_cast<uint32_t>(n);
    // The star takes the repeat count from the argument list, here n.
    vtlFormat(f, "*l", n, f->longLengths);
    f->longCount = static_cast<uint32_t>(n);
}

// Pairs a byte position in the header, where the file offset of the section is stored, with the
// reader for it.
struct section_slot {
    int headerOffset;
    void (*reader)(io_buf*, int);
};
// In reading order: the class table and the long lengths come first.
const section_slot sections_in_order[6] = {
    {12, class_section}, {28, long_section}, {16, vtlLayerSection},
    {20, vtlSymbolSection}, {24, vtlVarSections}, {32, vtlPlaneSection},
};

// Shared by ioOpen and ioOpenStream. It measures the file, checks the header, runs the section
// readers and stops at the first status set. It seeks to the start itself, so the position at
// which a caller hands over a stream does not matter.
int open_common(io_buf* f, vtlDoc* doc)
{
    if (std::fseek(f->file, 0, SEEK_END) != 0) {
        f->status = VTL_CANNOT_OPEN;
        return f->status;
    }
    long size = std::ftell(f->file);
    if (size < 0 || std::fseek(f->file, 0, SEEK_SET) != 0) {
        f->status = VTL_CANNOT_OPEN;
        return f->status;
    }
    // Later length and count checks compare with this size through vtlBytesLeft, so it must be
    // known before a section is read.
    f->size = size;
    unsigned char header[64];
    size_t got = std::fread(header, 1, sizeof header, f->file);
    // fread goes round the codec, which otherwise keeps pos, so the position is set by hand.
    f->pos = static_cast<int64_t>(got);
    if (got < sizeof header) {
        f->status = VTL_SHORT_HEADER;
        return f->status;
    }
    uint32_t magic = be32(header);
    // The low four bits are left out of the comparison because they carry the flavour: 0x00ABCDE1
    // passes and is metric, 0x00ABCDEF passes and is not.
    if ((magic & 0xFFFFFFF0u) != 0x00ABCDE0u) {
        f->status = VTL_BAD_MAGIC;
        return f->status;
    }
    f->flavour = static_cast<uint8_t>(magic & 0x0F);
    doc->metric = f->flavour == 1 ? 1 : 0;
    doc->created = be32(header + 60);
    f->formatVersion = static_cast<uint16_t>(be32(header + 4) & 0xFFFF);
    doc->formatVersion = f->formatVersion;
    if (f->formatVersion > 7) {
        f->status = VTL_BAD_VERSION;
        return f->status;
    }
    f->mode = 'r';
    for (const section_slot& s : sections_in_order) {
        uint32_t offset = be32(header + s.headerOffset);
        // An offset equal to the file size still passes; one byte more counts as truncation.
        if (offset > static_cast<uint64_t>(f->size)) {
            vtlFail(f, VTL_TRUNCATED, "SFile appears to have been truncated", nullptr);
            return f->status;
        }
        // An offset of zero means that the drawing has no such section.
        if (offset == 0)
            continue;
        // A failed seek shows a warning and skips this section without setting the status, so the
        // drawing is still read.
        if (!vtlSeek(f, offset)) {
            vtlAlert("Wfseek failed in ioOpen1", nullptr);
            continue;
        }
        s.reader(f, 2);
        if (f->status != 0)
            return f->status;
    }
    vtlSeek(f, be32(header + 8));
    return 0;
}

} // namespace

// Once the context exists it is stored in *out, so after a later failure the caller can read its
// status and must release it.
int ioOpen(io_buf** out, const char* path, int pathLength, int flags, vtlDoc* doc)
{
    *out = nullptr;
    if (!path || pathLength <= 0 || !*path)
        return VTL_NO_NAME;
    io_buf* f = context_new(doc);
    if (!f)
        return VTL_CANNOT_OPEN;
    *out = f;
    f->openFlags = flags;
    // The extra byte is the terminator. The copy below does not write it and relies on the zeroed
    // memory, since path need not end at pathLength.
    f->path = static_cast<char*>(vtlAlloc(static_cast<size_t>(pathLength) + 1));
    if (f->path)
        std::memcpy(f->path, path, static_cast<size_t>(pathLength));
    f->file = f->path ? fopen_utf8(f->path, "rb") : nullptr;
    if (!f->file) {
        f->status = VTL_CANNOT_OPEN;
        return f->status;
    }
    // Set after a successful open here and nowhere else, so vtlReleaseContext closes this file but
    // leaves a stream of the caller open.
    f->ownsFile = true;
    return open_common(f, doc);
}

int ioOpenStream(io_buf** out, FILE* file, const char* name, vtlDoc* doc)
{
    *out = nullptr;
    if (!file)
        return VTL_CANNOT_OPEN;
    io_buf* f = context_new(doc);
    if (!f)
        return VTL_CANNOT_OPEN;
    *out = f;
    f->path = vtlPoolStrdup(name ? name : "");
    f->file = file;
    return open_common(f, doc);
}

// Finds the size by seeking to the end, then returns to where the caller stood and starts pos
// there. The mode is set here because no header is checked.
io_buf* vtlStreamContext(FILE* file, vtlDoc* doc)
{
    io_buf* f = context_new(doc);
    if (!f)
        return nullptr;
    f->file = file;
    f->mode = 'r';
    long at = std::ftell(file);
    std::fseek(file, 0, SEEK_END);
    f->size = std::ftell(file);
    std::fseek(file, at, SEEK_SET);
    f->pos = at;
    return f;
}

// Works on a context at any stage of opening, since the parts not yet filled are null. It frees
// the array of references, not the objects they point to.
void vtlReleaseContext(io_buf* f)
{
    if (!f)
        return;
    class_section(f, 4);
    long_section(f, 4);
    if (f->refs)
        vtlPoolFree(f->refs);
    if (f->file && f->ownsFile)
        std::fclose(f->file);
    if (f->path)
        vtlPoolFree(f->path);
    vtlPoolFree(f);
}

int vtlCloseFile(io_buf* f)
{
    // The error indicator is read first because releasing the context may close the stream.
    bool failed = f->file && std::ferror(f->file);
    vtlReleaseContext(f);
    return failed ? VTL_READ_ERROR : 0;
}

// The first failure wins: later ones neither change the status nor show a second message while the
// readers unwind. A null message sets the status silently.
void vtlFail(io_buf* f, int status, const char* message, const char* arg)
{
    if (f->status != 0)
        return;
    if (message)
        vtlAlert(message, arg);
    f->status = status;
}

// Builds the text from the second character on. "^0" is replaced by arg, or by nothing when arg is
// null, and "^^" gives one caret: "Sx^0y" without an argument shows "xy".
void vtlAlert(const char* message, const char* arg)
{
    if (!message || !*message)
        return;
    char text[256];
    size_t n = 0;
    const char* a = arg ? arg : "";
    for (const char* p = message + 1; *p && n < sizeof text - 1; p++) {
        if (p[0] == '^' && p[1] == '0') {
            size_t len = std::strlen(a);
            // An argument is inserted whole or not at all; when it does not fit, the text ends
            // here and one byte is still free for the terminator.
            if (n + len > sizeof text - 1)
                break;
            std::memcpy(text + n, a, len);
            n += len;
            p++;
        } else if (p[0] == '^' && p[1] == '^') {
            text[n++] = '^';
            p++;
        } else {
            text[n++] = *p;
        }
    }
    text[n] = '\0';
    UINT icon;
    switch (message[0]) {
    case 'I': case 'i': icon = MB_ICONINFORMATION; break;
    case 'W': case 'w': icon = MB_ICONEXCLAMATION; break;
    case 'T': case 't': return;
    // S, F and any other letter. A fatal message is shown as a stop and no
    // more: asking the application to quit over one unreadable drawing would
    // end the session and lose the user's unsaved designs.
    default: icon = MB_ICONSTOP; break;
    }
    MessageBoxA(GetFocus(), text, "Error Alert", MB_OK | icon);
}

int vtlObjectWarningCount()
{
    return object_warnings;
}

void vtlObjectWarningReset()
{
    object_warnings = 0;
}

int64_t vtlBytesLeft(const io_buf* f)
{
    // The position can lie past the end after a seek, so a negative rest is reported as zero.
    int64_t left = f->size - f->pos;
    return left > 0 ? left : 0;
}

// A sanity check before allocating: 100 items with 60 bytes left cannot be true. It also returns
// false when the read has failed earlier, so callers need no separate status check.
bool vtlCountFits(io_buf* f, int64_t n)
{
    if (f->status != 0)
        return false;
    if (n >= 0 && n <= vtlBytesLeft(f))
        return true;
    vtlFail(f, VTL_BAD_DATA, "SBad data in file", nullptr);
    return false;
}

bool vtlSeek(io_buf* f, int64_t position)
{
    if (position < 0 || std::fseek(f->file, static_cast<long>(position), SEEK_SET) != 0)
        return false;
    // Changes just after a successful seek, which keeps pos equal to the real file position.
    f->pos = position;
    return true;
}

// A stored length with bit 20 set is an index: 0x100002 means entry 2 of the long lengths. Without
// the bit it is the length itself. Both kinds then pass the same range check, so callers may add
// the result to pos.
int vtlResolveLength(io_buf* f, int length)
{
    if (f->status != 0)
        return 0;
    if (length & VTL_LONG_LENGTH_BIT) {
        // A negative length down to -2^20 has this bit too: it names a
        // negative index and so no entry.
        int index = length & ~VTL_LONG_LENGTH_BIT;
        if (index < 0 || static_cast<uint32_t>(index) >= f->longCount) {
            vtlFail(f, VTL_BAD_DATA, "SBad data in file", nullptr);
            return 0;
        }
        length = f->longLengths[index];
    }
    if (length < 0 || length > vtlBytesLeft(f)) {
        vtlFail(f, VTL_BAD_DATA, "SBad data in file", nullptr);
        return 0;
    }
    return length;
}

// A record is a class index, a length and the fields. A negative index ends the data without an
// error. *endOfData is written just for an ending, so the caller must preset it: null with the
// value unchanged means that this record was dropped and reading goes on.
vtlObject* vtlReadObject(io_buf* f, int* endOfData)
{
    int32_t k = -1, n = 0;
    if (vtlFormat(f, "il", &k, &n) != 0 || k < 0) {
        *endOfData = -1;
        return nullptr;
    }
    n = vtlResolveLength(f, n);
    if (f->status != 0) {
        *endOfData = -1;
        return nullptr;
    }
    // Fixed before the fields are read, because it is the place to go on from whatever the field
    // reader consumes.
    int64_t end = f->pos + n;
    vtlObject* obj = nullptr;
    // A type with no read routine exists in memory only: its records are
    // skipped like those of an unknown class.
    if (static_cast<uint32_t>(k) < f->classCount && vtlTypeHasReader(f->classes[k].typeId)) {
        obj = vtlNewObject(f->classes[k].typeId);
        if (obj) {
            // Starts as a failure, so a record nested deeper than VTL_MAX_DEPTH is dropped with a
            // warning instead of recursing further.
            int result = -1;
            if (f->depth < VTL_MAX_DEPTH) {
                f->depth++;
                result = vtlReadObjectFields(obj, f);
                f->depth--;
            }
            if (f->status != 0)
                return nullptr;
            if (result != 0) {
                if (object_warnings < object_warnings_shown) {
                    char name[12];
                    std::memcpy(name, f->classes[k].name, 11);
                    name[11] = '\0';
                    vtlAlert("WError reading object of type ^0", name);
                }
                // Counted outside the test above, so the total goes on rising after the tenth
                // message.
                object_warnings++;
                vtlFreeObject(obj);
                obj = nullptr;
            }
        }
    }
    // Moves over fields the reader does not know and over skipped records, and back if it read too
    // far. After this the next record starts in the right place.
    if (f->pos != end && !vtlSeek(f, end))
        vtlFail(f, VTL_BAD_DATA, "TBad seek", nullptr);
    return f->status == 0 ? obj : nullptr;
}

// A type missing from the table is appended with version 0, so the next lookup finds it. Growing
// replaces f->classes, so a pointer to an entry must not be held across this call.
unsigned vtlClassVersion(io_buf* f, int typeId)
{
    for (uint32_t i = 0; i < f->classCount; i++)
        if (f->classes[i].typeId == typeId)
            return f->classes[i].version;
    // class_section leaves room for VTL_TYPE_COUNT extra entries. A file without that section
    // starts with capacity 0 and gets its first table here.
    if (f->classCount >= f->classCapacity) {
        uint32_t capacity = f->classCapacity + VTL_TYPE_COUNT;
        vtlClassEntry* grown = static_cast<vtlClassEntry*>(vtlAlloc(capacity * sizeof(vtlClassEntry)));
        if (!grown)
            return 0;
        if (f->classes) {
            std::memcpy(grown, f->classes, f->classCount * sizeof(vtlClassEntry));
            vtlPoolFree(f->classes);
        }
        f->classes = grown;
        f->classCapacity = capacity;
    }
    vtlClassEntry* e = &f->classes[f->classCount++];
    e->typeId = typeId;
    e->version = 0;
    vtlTypeName(typeId, e->name, sizeof e->name);
    return 0;
}

// Leaves the file just behind the name "$END". A length that does not fit in the file sets the
// status through vtlResolveLength and so ends the loop too.
void vtlSkipToEnd(io_buf* f)
{
    while (f->status == 0) {
        int32_t tag = 0, n = 0;
        vtlFormat(f, "il", &tag, &n);
        n = vtlResolveLength(f, n);
        if (f->status != 0)
            return;
        int64_t end = f->pos + n;
        char name[257];
        uint16_t cap = 256;
        vtlFormat(f, "C", &cap, name);
        name[cap] = '\0';
        if (std::strcmp(name, "$END") == 0)
            return;
        // Passes over whatever follows the name, so records with other contents can be skipped
        // unread.
        if (f->pos != end)
            vtlSeek(f, end);
    }
}
