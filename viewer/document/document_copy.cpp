// Loading a document from bytes held in memory, and copies of it.

#include "document_copy.h"

#include <QFile>

#include <poppler-qt5.h>

namespace {

// Larger files are read by poppler from the disk as it goes, and have no
// copies: they are searched, and rendered, on the GUI thread alone.
const qint64 maxHeldBytes = qint64(256) * 1024 * 1024;

// The whole file, or an empty array when it cannot be read in one piece.
QByteArray readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.isSequential())
        return QByteArray();
    const qint64 size = file.size();
    if (size <= 0 || size > maxHeldBytes)
        return QByteArray();
    QByteArray bytes = file.read(size);
    if (bytes.size() != size || !file.atEnd())
        return QByteArray();
    return bytes;
}

} // namespace

namespace DocumentCopy {

std::unique_ptr<Poppler::Document> load(const QString &path, QByteArray &bytes)
{
    bytes = readWhole(path);
    std::unique_ptr<Poppler::Document> document(bytes.isEmpty()
        ? Poppler::Document::load(path, QByteArray(), QByteArray())
        : Poppler::Document::loadFromData(bytes, QByteArray(), QByteArray()));
    if (!document || document->isLocked())
        bytes = QByteArray();
    return document;
}

std::unique_ptr<Poppler::Document> copyOf(const QByteArray &bytes, const RenderLook &look, int pages)
{
    std::unique_ptr<Poppler::Document> copy(Poppler::Document::loadFromData(bytes, QByteArray(), QByteArray()));
    if (!copy || copy->isLocked() || copy->numPages() != pages)
        return nullptr;
    look.applyTo(*copy);
    return copy;
}

RenderLook RenderLook::of(const Poppler::Document &document)
{
    RenderLook look;
    look.backend = document.renderBackend();
    look.paper = document.paperColor();
    look.hints = document.renderHints();
    return look;
}

void RenderLook::applyTo(Poppler::Document &document) const
{
    document.setRenderBackend(backend);
    document.setPaperColor(paper);
    for (const Poppler::Document::RenderHint hint :
         {Poppler::Document::Antialiasing, Poppler::Document::TextAntialiasing, Poppler::Document::TextHinting,
          Poppler::Document::TextSlightHinting, Poppler::Document::OverprintPreview,
          Poppler::Document::ThinLineSolid, Poppler::Document::ThinLineShape,
          Poppler::Document::IgnorePaperColor, Poppler::Document::HideAnnotations})
        document.setRenderHint(hint, hints.testFlag(hint));
}

} // namespace DocumentCopy
