#ifndef CORE_DOCUMENT_H
#define CORE_DOCUMENT_H

// Documents read through poppler's core library by the viewer's own workers
// (the search's and the print job's), loaded as DocumentCopy::copyOf loads
// a copy. Only files built with the core library's headers include this.

#include "document_copy.h"

#include <memory>

class PDFDoc;

namespace CoreDocument {

// The document of file while it is unchanged, else of bytes (which must
// outlive it: the document reads them in place); two empty passwords. Null
// or not isOk() when neither loads.
std::unique_ptr<PDFDoc> load(const DocumentCopy::FileIdentity &file, const QByteArray &bytes);

} // namespace CoreDocument

#endif // CORE_DOCUMENT_H
