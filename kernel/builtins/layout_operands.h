// Layout-context operands of the cost builtins: the document a cost builtin
// works on (the layout being costed, else the print-item document, else the
// current document), its layout record, and the ink, quantity, cost-centre
// and print-item numbers read from the top of the real stack against it.

#pragma once

struct zdoc_tag;
struct zlayout;
struct zcostcentre;

// The layout-context document when set, else the print-item document when
// set, else the current document; null when there is none.
zdoc_tag* layout_context_doc_get();

// The layout record of the context document, loaded from its layout
// variables when it has none (a layout without cost centres counts as
// built); null without a document or without the sheet, die and board
// parameters (the record made on the way is released, its code cleared).
zlayout* layout_context_record();

// The ink number n on top of the real stack (not popped, truncated): n when
// it lies in 1 .. the layout's ink count, else -1 (also without a layout
// record or an empty stack).
int ink_index_check();

// The quantity q on top of the real stack (not popped, truncated; 0 is the
// layout's current quantity): makes q current and works out the layout's
// costs for it, then gives the run index, the context's cost-centre index
// less 1 (0 when it is 0). -1 without a layout record, for a negative q or
// a q above the number of quantities.
int quantity_operand();

// Cost centre n (top of the real stack, not popped, truncated, from 1) of the
// context's layout; for a per-design or per-item centre with a print-item
// index above 1 in the context, that item's sub-record. Null without a
// layout record or such a centre.
zcostcentre* costcentre_of_context();

// With a print-item document and no layout-context document: the slot (from
// 0) of the (n+1)-th print item of the print-item document's layout that
// the document places with its design and type; n unchanged otherwise.
int printitem_index_of(int n);
