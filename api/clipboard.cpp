// CCadDesDoc::CopyToClipboard: the layers the view shows are copied into a
// paste buffer by COPYD, saved as a design into a global memory block through
// three memory I/O callbacks, stamped with the process and the document, and
// put on the clipboard under the format "Vextrel Workspace".

#include "KVDLib/cad_doc.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "api/facade.h"
#include "kernel/runtime/block_file.h"
#include "platform/tessoranio/tessoranio.h"
#include "platform/win/clipboard.h"

namespace {

constexpr size_t CLIP_STEP = 65536;
constexpr UINT GMEM_MOVEABLE_FLAG = 2;
const char* const CLIP_FORMAT = "Vextrel Workspace";
const char BLOCK_MAGIC[] = "I-code ";
constexpr size_t STAMP_LEN = 7;

// The block being written and where the block-file layer is in it.
struct memio_state {
    HGLOBAL block = nullptr;
    int64_t position = 0;
    size_t size = 0;
};
memio_state memio;

int32_t memio_read(int32_t, int32_t, void* buffer, int32_t length)
{
    if (memio.block == nullptr)
        return -1;
    if (length < 0 || memio.position < 0 || static_cast<size_t>(memio.position) + length > memio.size)
        return 0;  // never past the block
    auto* bytes = static_cast<uint8_t*>(GlobalLock(memio.block));
    if (bytes == nullptr)
        return 0;
    std::memcpy(buffer, bytes + memio.position, static_cast<size_t>(length));
    // The stamp stands where a block file has its magic. A read shorter than
    // the magic gets none: the seven bytes would not fit its buffer.
    if (memio.position == 0 && length >= static_cast<int32_t>(STAMP_LEN))
        std::memcpy(buffer, BLOCK_MAGIC, STAMP_LEN);
    GlobalUnlock(memio.block);
    return length;
}

int32_t memio_write(int32_t, int32_t, const void* buffer, int32_t length)
{
    if (memio.block == nullptr)
        return -1;
    if (length < 0 || memio.position < 0)
        return 0;
    size_t end = static_cast<size_t>(memio.position) + static_cast<size_t>(length);
    if (end > memio.size) {
        size_t excess = end - memio.size;
        size_t grown = memio.size + (excess + CLIP_STEP - 1) / CLIP_STEP * CLIP_STEP;
        if (GlobalReAlloc(memio.block, grown, GMEM_MOVEABLE_FLAG) == nullptr)
            return 0;
        memio.size = grown;
    }
    auto* bytes = static_cast<uint8_t*>(GlobalLock(memio.block));
    if (bytes == nullptr)
        return 0;
    std::memcpy(bytes + memio.position, buffer, static_cast<size_t>(length));
    GlobalUnlock(memio.block);
    return length;
}

int32_t memio_seek(int32_t, int32_t, int32_t offset, int32_t)
{
    if (memio.block == nullptr)
        return -1;
    memio.position = offset;
    return offset;
}

const zblockio memio_callbacks = {memio_read, memio_write, memio_seek};

}  // namespace

HGLOBAL facade_clipboard_payload(zdoc_tag* doc, zview_tag* view, int flag)
{
    memio.block = GlobalAlloc(GMEM_MOVEABLE_FLAG, CLIP_STEP);
    memio.position = 0;
    memio.size = CLIP_STEP;
    bool written = facade_doc_write_paste(doc, view, &memio_callbacks, flag);
    HGLOBAL block = memio.block;
    memio = memio_state{};
    if (!written) {
        GlobalFree(block);
        return nullptr;
    }
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    if (bytes == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    uint32_t pid = static_cast<uint32_t>(pasgetpid());
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(pid >> (8 * i));
    int32_t serial = facade_doc_serial(doc);
    bytes[4] = static_cast<uint8_t>(serial >> 16);
    bytes[5] = static_cast<uint8_t>(serial >> 8);
    bytes[6] = static_cast<uint8_t>(serial);
    GlobalUnlock(block);
    return block;
}

namespace KVDLib {

int CCadDesDoc::CopyToClipboard(int flag)
{
    facade_lock lock;
    if (m_pDoc == nullptr)
        return 2;
    std::string layers = facade_layers_selected(m_pDoc, m_pView);
    // The shown layers as one reference with a line list, or every layer.
    std::string scope = layers.empty() ? std::string("(:,1..101)") : "(:," + layers + ")";
    int n = facade_paste_last_line(m_pDoc, m_pView) + 1;
    std::string command = "copyd " + scope + " item " + std::to_string(n);
    char code[8] = {};
    if (ExeCommand(command.c_str(), code) == 0)
        return 2;
    // The payload is made before the clipboard is touched, so that a failed
    // write leaves what the clipboard held.
    HGLOBAL payload = facade_clipboard_payload(m_pDoc, m_pView, flag);
    if (payload == nullptr)
        return 3;
    if (!OpenClipboard(nullptr)) {
        GlobalFree(payload);
        return 1;
    }
    EmptyClipboard();
    UINT format = RegisterClipboardFormatA(CLIP_FORMAT);
    SetClipboardData(format, payload);
    CloseClipboard();
    return 0;
}

}  // namespace KVDLib
