// Command dispatcher: runs the handler of the current command. The fetch has
// left the command number in `command` and its options in the option state of
// zstate; the dispatcher only chooses the handler by the number and calls it.

#ifndef KVD_KERNEL_RUNTIME_DISPATCHER_H
#define KVD_KERNEL_RUNTIME_DISPATCHER_H

#include <cstdint>

struct zdoc_tag;
struct zview_tag;

// Handler shapes: no arguments (the handler reaches the document through the
// current context), the current document, or the current document and view.
using cmd_handler_plain = void (*)();
using cmd_handler_doc = void (*)(zdoc_tag*);
using cmd_handler_doc_view = void (*)(zdoc_tag*, zview_tag*);

enum zdispatch_kind : uint8_t {
    DISP_NOTHING,    // accepted, does nothing
    DISP_UI_HOOK,    // user-interface command: nothing happens in the library
    DISP_UICCOD,     // structured commands and definitions that never come here from text
    DISP_UICLNK,
    DISP_UICSYS,
    DISP_ASSIGNED,   // assignments already done by the executor: the code's first character is blanked
    DISP_GOTO,       // compiled GOTo
    DISP_PENDING,    // the handler's subsystem is not part of the kernel yet: "UICSYS"
    DISP_PLAIN,      // handler()
    DISP_DOC,        // handler(current document)
    DISP_DOC_VIEW,   // handler(current document, current view)
    DISP_DOC_ONE     // UNDO: handler(current document, 1) through `doc_one`
};

// A handler of any shape; the case naming it says which.
union zdispatch_handler {
    cmd_handler_plain plain;
    cmd_handler_doc doc;
    cmd_handler_doc_view doc_view;
    void (*doc_one)(zdoc_tag*, int);

    constexpr zdispatch_handler() : plain(nullptr) {}
    constexpr zdispatch_handler(cmd_handler_plain f) : plain(f) {}
    constexpr zdispatch_handler(cmd_handler_doc f) : doc(f) {}
    constexpr zdispatch_handler(cmd_handler_doc_view f) : doc_view(f) {}
    constexpr zdispatch_handler(void (*f)(zdoc_tag*, int)) : doc_one(f) {}
};

// The case of one command: what kind of case it is and, for the kinds that
// call a handler (DISP_PLAIN and the DISP_DOC kinds), the handler's index in
// the table's handlers. The cases hold no pointers, so they lie in pages the
// loader does not patch; only the short list of handlers is relocated.
struct zdispatch_case {
    zdispatch_kind kind;
    uint16_t handler;
};

// One case per command number 0..375 (375 is the keyword statement).
constexpr int DISPATCH_CASE_COUNT = 376;

struct zdispatch_table {
    const zdispatch_case* cases;         // DISPATCH_CASE_COUNT cases
    const zdispatch_handler* handlers;
};

// Hook: the table of command handlers. The handlers live in the command
// folders above this one, so the table is kept where they are all visible:
// kernel/commands fills this pointer with its table (command_table_install,
// from kernel_hooks_install).
extern const zdispatch_table* dispatch_cases;

// How many commands were dispatched since start-up: a cache that must not
// outlive the command that filled it compares this number.
unsigned long command_dispatch_count();

// Runs the handler of zstate->command; numbers outside 0..375 do nothing.
// Sets only the fixed codes of the table and those of `goto_compiled`; every
// other code comes from the handler.
void command_dispatch();

// The GOTo case reached from compiled code: the label number is the top of the
// value stack (popped). "UIDVAL" when its truncation lies outside 0..32767,
// "ULBMIS" when the level's routine has no such label; otherwise the current
// level continues at the label's code position.
void goto_compiled();

#endif
