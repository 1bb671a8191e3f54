#ifndef DOCUMENT_COPY_H
#define DOCUMENT_COPY_H

// The open document's file and how it renders, and the copies of it that
// other threads work on (render_worker.h says which thread touches which
// document): the render worker's and the forms image's blank copy are made
// by copyOf; each search worker reads the same file or bytes through
// search/search_document.h.

#include <QByteArray>
#include <QIODevice>
#include <QColor>
#include <QString>

#include <poppler-qt5.h>

#include <functional>
#include <memory>

namespace DocumentCopy {

// How a document renders (back end, paper colour, hints), for a copy of it
// to render alike.
struct RenderLook
{
    Poppler::Document::RenderBackend backend = Poppler::Document::SplashBackend;
    QColor paper;
    Poppler::Document::RenderHints hints;

    static RenderLook of(const Poppler::Document &document);
    // How poppler renders a document just loaded (nothing set on it yet).
    static RenderLook ofFreshDocument();
    void applyTo(Poppler::Document &document) const;
    bool operator==(const RenderLook &other) const
    {
        return backend == other.backend && paper == other.paper && hints == other.hints;
    }
    bool operator!=(const RenderLook &other) const { return !(*this == other); }
};

// Which file a document was read from: the path, and the file it named
// then (device, inode, size and modification time), so that a copy can be
// loaded from the path only while it still names that file.
struct FileIdentity
{
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;

    bool isValid() const { return size >= 0; }
    bool sameFileAs(const FileIdentity &other) const
    {
        return isValid() && device == other.device && inode == other.inode && size == other.size
            && modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds;
    }
};

// Where copies of the open document come from: its file while that is
// unchanged (poppler reads a file as it goes, so a copy then costs what
// poppler keeps of it), else the bytes it was loaded from.
struct Source
{
    FileIdentity file;
    QByteArray bytes;

    bool isEmpty() const { return bytes.isEmpty(); }
};

// A file opened for loading: one descriptor, opened without waiting (a
// FIFO or a device swapped in for the file can neither block the open nor
// be read), kept only when it is a regular file (or a link to one), and
// the file it names then.
class OpenFile
{
public:
    explicit OpenFile(const QString &path);
    ~OpenFile();
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;

    bool isOpen() const { return fd >= 0; }
    int descriptor() const { return fd; }
    // Invalid when not open.
    const FileIdentity &identity() const { return opened; }
    // Whether the open file is still as it was when opened (size and
    // modification time): a file rewritten in place meanwhile is not.
    bool unchanged() const;

private:
    int fd = -1;
    FileIdentity opened;
};

// Loads the document at path with two empty passwords. Only a regular file
// (or a link to one) is read, through one descriptor opened without
// waiting (a FIFO or a device swapped in for the file can neither block
// the open nor be read). The file is read whole into source.bytes and
// poppler reads the document from there through *reader, a buffer over
// those very bytes that must outlive the document (poppler's load from data
// would hold a second copy of the file); a file too large to be held is
// loaded by poppler from that same descriptor, and source.bytes and
// *reader are left empty; source.bytes is also left empty when the
// document does not load or is locked. Null when poppler cannot load the
// document or the path names no regular file.
std::unique_ptr<Poppler::Document> load(const QString &path, Source &source, std::unique_ptr<QIODevice> &reader);
// The same from a file opened already (not open: null).
std::unique_ptr<Poppler::Document> load(const OpenFile &file, Source &source, std::unique_ptr<QIODevice> &reader);

// Calls load with a name under which the file is opened, while path names
// the very file the document was read from (the identity is checked on a
// descriptor that stays open until load returns, and the name opens that
// descriptor's file whatever becomes of the path meanwhile). False, and
// load is not called, when it names another file or none.
bool withUnchangedFile(const FileIdentity &file, const std::function<void(const QString &name)> &load);

// A copy of the document loaded from source, rendering as look says; null
// when it does not load as the document did (it fails, is locked, or has
// another number of pages than pages; pages below 0: any number, the caller
// checks it). It takes nothing but its arguments,
// so it runs on the thread that is to own the copy.
std::unique_ptr<Poppler::Document> copyOf(const Source &source, const RenderLook &look, int pages);
// The same from the bytes alone.
std::unique_ptr<Poppler::Document> copyOf(const QByteArray &bytes, const RenderLook &look, int pages);

// While one lives, poppler's messages on its thread are left out of the
// device log: a copy loaded before the open document is known says again
// what the open document's own load says (or, when that load fails, would
// say what no copy says today).
class LeaveOutMessages
{
public:
    LeaveOutMessages();
    ~LeaveOutMessages();
    LeaveOutMessages(const LeaveOutMessages &) = delete;
    LeaveOutMessages &operator=(const LeaveOutMessages &) = delete;

    // Whether the messages of the calling thread are left out now.
    static bool now();
};

} // namespace DocumentCopy

#endif // DOCUMENT_COPY_H
