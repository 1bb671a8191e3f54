/*
 * Opens a PDF for poppler's core library by file name first, and falls back to the bytes in
 * memory.
 */
#include "core_document.h"

#include <QFile>

#include <PDFDoc.h>
#include <Stream.h>
#include <goo/GooString.h>

#include <optional>

std::unique_ptr<PDFDoc> CoreDocument::load(const DocumentCopy::FileIdentity &file, const QByteArray &bytes)
{
    const std::optional<GooString> noPassword(std::in_place, "");
    std::unique_ptr<PDFDoc> document;
    DocumentCopy::withUnchangedFile(file, [&](const QString &name) {
        // The name is good only inside this callback, as its descriptor is closed afterwards.
        document = std::make_unique<PDFDoc>(std::make_unique<GooString>(QFile::encodeName(name).constData()),
                                            noPassword, noPassword);
    });
    // Also retries a file that opened but failed to parse; without bytes, that failed document is
    // returned.
    if ((!document || !document->isOk()) && !bytes.isEmpty()) {
        // The document takes the stream, which reads the bytes in place.
        auto *stream = new MemStream(bytes.constData(), 0, bytes.size(), Object(objNull));
        document = std::make_unique<PDFDoc>(stream, noPassword, noPassword);
    }
    return document;
}
