#pragma once
// Owning handles of libxml2 and libxslt objects. Included by .cpp files only (libxml2 headers).

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>

#include "foundation/object/KVXCHandle.h"

namespace kvx {

inline void XmlFreeBytes(xmlChar* p) { xmlFree(p); }

using TXmlDoc = TKVXCHandle<xmlDoc, xmlFreeDoc>;
using TXmlBytes = TKVXCHandle<xmlChar, XmlFreeBytes>;
using TXsltStylesheet = TKVXCHandle<xsltStylesheet, xsltFreeStylesheet>;
using TXsltSecurityPrefs = TKVXCHandle<xsltSecurityPrefs, xsltFreeSecurityPrefs>;
using TXsltTransformContext = TKVXCHandle<xsltTransformContext, xsltFreeTransformContext>;

}  // namespace kvx
