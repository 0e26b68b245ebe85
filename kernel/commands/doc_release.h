// The release of the records that higher folders hang on a document or a
// view, given to the model's document release through its hooks.

#pragma once

// Fills doc_hooks (kernel/model/document.h). Called by the start-up's hook
// install; test programs call it through their environment.
void doc_hooks_install();
