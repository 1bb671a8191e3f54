// Loading a document through one descriptor, and copies of it.

#include "document_copy.h"

#include <QBuffer>
#include <QFile>

#include <poppler-qt5.h>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

thread_local int messagesLeftOut = 0;

// Larger files are not held in memory: poppler reads them from the disk as
// it goes.
const qint64 maxHeldBytes = qint64(256) * 1024 * 1024;

// Opens path for reading without waiting for anything (a FIFO without a
// writer, a device), and keeps the descriptor only when it is a regular
// file: then it reads as any file does, and *status is what it is.
int openRegularFile(const QString &path, struct stat *status)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, status) != 0 || !S_ISREG(status->st_mode) || flags < 0
        || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

DocumentCopy::FileIdentity identityOf(const QString &path, const struct stat &status)
{
    DocumentCopy::FileIdentity identity;
    identity.path = path;
    identity.device = quint64(status.st_dev);
    identity.inode = quint64(status.st_ino);
    identity.size = qint64(status.st_size);
    identity.modifiedSeconds = qint64(status.st_mtim.tv_sec);
    identity.modifiedNanoseconds = qint64(status.st_mtim.tv_nsec);
    return identity;
}

// size bytes read through fd from its start, or an empty array when the
// file does not hold exactly that many.
QByteArray readWhole(int fd, qint64 size)
{
    if (size <= 0 || size > maxHeldBytes)
        return QByteArray();
    QByteArray bytes(int(size), Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, bytes.data() + done, size_t(size - done), off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return QByteArray();
        done += got;
    }
    char more;
    ssize_t beyond;
    do
        beyond = ::pread(fd, &more, 1, off_t(size));
    while (beyond < 0 && errno == EINTR);
    return beyond == 0 ? bytes : QByteArray();
}

// The file open at fd, for poppler to open by name: the very file, whatever
// has become of the path meanwhile.
QString nameOfOpen(int fd)
{
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

} // namespace

namespace DocumentCopy {

OpenFile::OpenFile(const QString &path)
{
    struct stat status;
    fd = openRegularFile(path, &status);
    if (fd >= 0)
        opened = identityOf(path, status);
}

OpenFile::~OpenFile()
{
    if (fd >= 0)
        ::close(fd);
}

bool OpenFile::unchanged() const
{
    struct stat status;
    return fd >= 0 && ::fstat(fd, &status) == 0 && identityOf(opened.path, status).sameFileAs(opened);
}

std::unique_ptr<Poppler::Document> load(const QString &path, Source &source, std::unique_ptr<QIODevice> &reader)
{
    const OpenFile file(path);
    return load(file, source, reader);
}

std::unique_ptr<Poppler::Document> load(const OpenFile &file, Source &source, std::unique_ptr<QIODevice> &reader)
{
    source = Source();
    reader.reset();
    if (!file.isOpen())
        return nullptr;
    QByteArray bytes = readWhole(file.descriptor(), file.identity().size);
    std::unique_ptr<Poppler::Document> document;
    if (bytes.isEmpty()) {
        document.reset(Poppler::Document::load(nameOfOpen(file.descriptor()), QByteArray(), QByteArray()));
    } else {
        // The buffer shares the bytes and reads them as they are.
        std::unique_ptr<QBuffer> buffer(new QBuffer);
        buffer->setData(bytes);
        if (buffer->open(QIODevice::ReadOnly))
            document.reset(Poppler::Document::load(buffer.get(), QByteArray(), QByteArray()));
        if (document)
            reader = std::move(buffer);
    }
    if (!document || document->isLocked())
        return document;
    source.file = file.identity();
    source.bytes = bytes;
    return document;
}

bool withUnchangedFile(const FileIdentity &file, const std::function<void(const QString &)> &load)
{
    if (!file.isValid())
        return false;
    const OpenFile opened(file.path);
    if (!opened.isOpen() || !opened.identity().sameFileAs(file))
        return false;
    load(nameOfOpen(opened.descriptor()));
    return true;
}

std::unique_ptr<Poppler::Document> copyOf(const Source &source, const RenderLook &look, int pages)
{
    std::unique_ptr<Poppler::Document> copy;
    withUnchangedFile(source.file, [&copy](const QString &name) {
        copy.reset(Poppler::Document::load(name, QByteArray(), QByteArray()));
    });
    if (!copy && !source.bytes.isEmpty())
        copy.reset(Poppler::Document::loadFromData(source.bytes, QByteArray(), QByteArray()));
    if (!copy || copy->isLocked() || (pages >= 0 && copy->numPages() != pages))
        return nullptr;
    look.applyTo(*copy);
    return copy;
}

std::unique_ptr<Poppler::Document> copyOf(const QByteArray &bytes, const RenderLook &look, int pages)
{
    Source source;
    source.bytes = bytes;
    return copyOf(source, look, pages);
}

RenderLook RenderLook::of(const Poppler::Document &document)
{
    RenderLook look;
    look.backend = document.renderBackend();
    look.paper = document.paperColor();
    look.hints = document.renderHints();
    return look;
}

RenderLook RenderLook::ofFreshDocument()
{
    // poppler's defaults for a document it loads.
    RenderLook look;
    look.backend = Poppler::Document::SplashBackend;
    look.paper = QColor(Qt::white);
    look.hints = Poppler::Document::RenderHints();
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

LeaveOutMessages::LeaveOutMessages()
{
    ++messagesLeftOut;
}

LeaveOutMessages::~LeaveOutMessages()
{
    --messagesLeftOut;
}

bool LeaveOutMessages::now()
{
    return messagesLeftOut > 0;
}

} // namespace DocumentCopy
