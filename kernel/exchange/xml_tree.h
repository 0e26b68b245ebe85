// XML files as plain element trees. The parser (Xerces-C, with its own
// libraries) lives in the module libkvdxml.so, loaded at the first file
// read, so that a start of the kernel loads none of it. The tree holds
// the elements only; names and attribute values are UTF-8.

#ifndef KVD_EXCHANGE_XML_TREE_H
#define KVD_EXCHANGE_XML_TREE_H

extern "C" {

struct kvd_xml_attr {
    const char* name;
    const char* value;
};

struct kvd_xml_node {
    const char* name;
    kvd_xml_node* parent;
    kvd_xml_node* first_child;
    kvd_xml_node* next_sibling;
    int attr_count;
    kvd_xml_attr* attrs;
};

// The module's entries. Load: the root element of a local file, parsed
// without schema, namespaces, validation, external DTDs or entity
// resolution, with at most entity_limit entity expansions; null when the
// file cannot be read or is not well-formed. A name that looks like a URL
// is a file name, never fetched. Free: releases a tree the load gave.
typedef kvd_xml_node* (*kvd_xml_load_fn)(const char* path, int entity_limit);
typedef void (*kvd_xml_free_fn)(kvd_xml_node* root);

}

// The root element of the file (see above); null also when the module
// cannot be loaded.
kvd_xml_node* xml_tree_load(const char* path, int entity_limit);
void xml_tree_free(kvd_xml_node* root);

// The first element of that name at or below node, depth first in document
// order (node itself first); null when there is none.
const kvd_xml_node* xml_tree_find(const kvd_xml_node* node, const char* name);
// The value of the element's attribute; null when it has none of that name.
const char* xml_tree_attr(const kvd_xml_node* node, const char* name);

#endif
