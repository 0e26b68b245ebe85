// The XML module: parses a local file with Xerces-C and hands the kernel
// its elements as a plain tree (kernel/exchange/xml_tree.h). Only the two
// entries leave the module.

#include <cstdlib>
#include <cstring>
#include <new>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>

#include "kernel/exchange/xml_tree.h"

using namespace xercesc;

namespace {

// A UTF-8 copy of a Xerces text, owned by the caller; an empty text for none.
char* utf8_copy(const XMLCh* text)
{
    if (text == nullptr || text[0] == 0) {
        char* empty = static_cast<char*>(std::malloc(1));
        if (empty != nullptr)
            empty[0] = '\0';
        return empty;
    }
    try {
        TranscodeToStr utf8(text, "UTF-8");
        const size_t n = utf8.length();
        char* s = static_cast<char*>(std::malloc(n + 1));
        if (s != nullptr) {
            std::memcpy(s, utf8.str(), n);
            s[n] = '\0';
        }
        return s;
    } catch (...) {
        return nullptr;  // the node is then given up with its tree
    }
}

void node_release(kvd_xml_node* n)
{
    for (int i = 0; i < n->attr_count; ++i) {
        std::free(const_cast<char*>(n->attrs[i].name));
        std::free(const_cast<char*>(n->attrs[i].value));
    }
    std::free(n->attrs);
    std::free(const_cast<char*>(n->name));
    std::free(n);
}

void tree_release(kvd_xml_node* root)
{
    // Children first, without recursion.
    kvd_xml_node* n = root;
    while (n != nullptr) {
        if (n->first_child != nullptr) {
            kvd_xml_node* child = n->first_child;
            n->first_child = child->next_sibling;
            child->next_sibling = nullptr;
            n = child;
            continue;
        }
        kvd_xml_node* up = n == root ? nullptr : n->parent;
        node_release(n);
        n = up;
    }
}

// The element as a node of the tree, attributes included; null when memory
// runs out.
kvd_xml_node* node_make(const DOMNode* element, kvd_xml_node* parent)
{
    kvd_xml_node* n = static_cast<kvd_xml_node*>(std::calloc(1, sizeof(kvd_xml_node)));
    if (n == nullptr)
        return nullptr;
    n->parent = parent;
    n->name = utf8_copy(element->getNodeName());
    const DOMNamedNodeMap* attrs = element->getAttributes();
    const XMLSize_t count = attrs != nullptr ? attrs->getLength() : 0;
    if (count > 0)
        n->attrs = static_cast<kvd_xml_attr*>(std::calloc(count, sizeof(kvd_xml_attr)));
    bool ok = n->name != nullptr && (count == 0 || n->attrs != nullptr);
    for (XMLSize_t i = 0; ok && i < count; ++i) {
        const DOMNode* a = attrs->item(i);
        kvd_xml_attr& slot = n->attrs[n->attr_count++];
        slot.name = utf8_copy(a->getNodeName());
        slot.value = utf8_copy(a->getNodeValue());
        ok = slot.name != nullptr && slot.value != nullptr;
    }
    if (!ok) {
        node_release(n);
        return nullptr;
    }
    return n;
}

const DOMNode* next_element(const DOMNode* n)
{
    while (n != nullptr && n->getNodeType() != DOMNode::ELEMENT_NODE)
        n = n->getNextSibling();
    return n;
}

// The elements of the document as a plain tree, walked without recursion.
kvd_xml_node* tree_build(const DOMElement* root_element)
{
    kvd_xml_node* root = node_make(root_element, nullptr);
    if (root == nullptr)
        return nullptr;
    const DOMNode* dom = root_element;
    kvd_xml_node* node = root;
    kvd_xml_node* last_child = nullptr;  // of node, while its children are made
    const DOMNode* child = next_element(dom->getFirstChild());
    for (;;) {
        if (child != nullptr) {
            kvd_xml_node* made = node_make(child, node);
            if (made == nullptr) {
                tree_release(root);
                return nullptr;
            }
            if (last_child != nullptr)
                last_child->next_sibling = made;
            else
                node->first_child = made;
            // Down into the new element.
            dom = child;
            node = made;
            last_child = nullptr;
            child = next_element(dom->getFirstChild());
            continue;
        }
        // The element is done: on to its next sibling under the parent.
        if (node == root)
            break;
        const DOMNode* sibling = next_element(dom->getNextSibling());
        last_child = node;
        node = node->parent;
        dom = dom->getParentNode();
        child = sibling;
    }
    return root;
}

} // namespace

extern "C" __attribute__((visibility("default"))) kvd_xml_node* kvd_xml_load(const char* path, int entity_limit)
{
    if (path == nullptr)
        return nullptr;
    try {
        XMLPlatformUtils::Initialize(XMLUni::fgXercescDefaultLocale);
    } catch (...) {
        return nullptr;
    }
    kvd_xml_node* tree = nullptr;
    {
        XercesDOMParser* parser = nullptr;
        HandlerBase* handler = nullptr;
        SecurityManager* security = nullptr;
        try {
            parser = new XercesDOMParser();
            handler = new HandlerBase();
            security = new SecurityManager();
            parser->setDoSchema(false);
            parser->setDoNamespaces(false);
            parser->setValidationScheme(XercesDOMParser::Val_Never);
            parser->setLoadExternalDTD(false);
            parser->setDisableDefaultEntityResolution(true);
            parser->setCreateEntityReferenceNodes(false);
            security->setEntityExpansionLimit(entity_limit > 0 ? static_cast<XMLSize_t>(entity_limit) : 1);
            parser->setSecurityManager(security);
            parser->setErrorHandler(handler);
            // A local file only: a name that looks like a URL is never fetched.
            TranscodeFromStr name(reinterpret_cast<const XMLByte*>(path), std::strlen(path), "UTF-8");
            LocalFileInputSource source(name.str());
            parser->parse(source);
            const DOMDocument* doc = parser->getDocument();
            const DOMElement* root = doc != nullptr ? doc->getDocumentElement() : nullptr;
            if (root != nullptr)
                tree = tree_build(root);
        } catch (const OutOfMemoryException&) {
        } catch (const XMLException&) {
        } catch (const SAXException&) {
        } catch (const DOMException&) {
        } catch (...) {
        }
        delete parser;
        delete handler;
        delete security;
    }
    XMLPlatformUtils::Terminate();
    return tree;
}

extern "C" __attribute__((visibility("default"))) void kvd_xml_free(kvd_xml_node* root)
{
    if (root != nullptr)
        tree_release(root);
}
