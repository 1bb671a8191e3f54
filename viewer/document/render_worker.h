#ifndef RENDER_WORKER_H
#define RENDER_WORKER_H

// The window's page renderings run on a thread of their own, in a copy of
// the open document loaded from its bytes, while the GUI thread waits. Most
// renderings that run long stop at the time limit between the page's
// drawing operators; but one operator (an image claiming a hundred thousand
// pixels square) can take minutes, and poppler cannot be stopped inside it.
// Such a rendering is left to end on its own: the window gets blank paper,
// and the next rendering gets a new worker with a new copy. Before each
// rendering the copy's page is given the text field values the open
// document's page holds, so it draws what the open document would.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QString>

#include <memory>

namespace Poppler {
class Document;
}

class RenderWorker
{
public:
    // The text fields' values of a page, by field id.
    using FieldValues = QHash<int, QString>;

    // A worker for the document loaded from bytes, rendering as like does
    // (back end, paper colour, hints).
    RenderWorker(const QByteArray &bytes, const Poppler::Document &like);
    ~RenderWorker();
    RenderWorker(const RenderWorker &) = delete;
    RenderWorker &operator=(const RenderWorker &) = delete;

    // Page pageIndex rendered as PageRender::render renders it, its text
    // fields set to values first. *stopped: it was stopped at the time limit. *abandoned: it
    // was still running well past it and is left to end; the image is null
    // then and the worker takes no more renderings. *unusable: the copy
    // did not load as the document (the image is null).
    QImage render(int pageIndex, double xres, double yres, const QRect &region, const FieldValues &values,
                  bool *stopped, bool *abandoned, bool *unusable);

    // The largest document given a worker: its copy holds the document's
    // bytes once more (poppler copies what it loads from memory).
    static constexpr int maxDocumentBytes = 64 * 1024 * 1024;

    // Left renderings still running in the process.
    static int abandonedRunning();
    // Waits until none runs, at most ms; false when some still run.
    static bool waitForAbandoned(int ms);
    // How long past the time limit a rendering is waited for.
    static int waitBeyondLimitMs(int limitMs);

    // What the worker's thread and its owner share (render_worker.cpp).
    struct Shared;

private:
    std::shared_ptr<Shared> shared;
};

#endif // RENDER_WORKER_H
