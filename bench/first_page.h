#ifndef FIRST_PAGE_H
#define FIRST_PAGE_H

// What a viewer process reports to quirepane_bench on its standard output
// for the rows of the first painted page and of memory: "painted" once the
// first page has been painted, then "rss-open <kB>", and after a search of
// the whole document for a word "rss-search <kB>" (the bench's window also
// "rss-settled <kB>" just before the search, once idle).

#include "bench_support.h"

#include <QEvent>
#include <QObject>
#include <QTimer>

#include <cstdio>

namespace FirstPage {

// Reports the first paint of the watched widget that follows arm().
class PaintWatch : public QObject
{
public:
    void arm() { armed = true; }
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (armed && !painted && event->type() == QEvent::Paint) {
            painted = true;
            // Told once the paint has been delivered and flushed.
            QTimer::singleShot(0, [] {
                std::printf("painted\n");
                std::fflush(stdout);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool armed = false;
};

// With QUIREPANE_BENCH_SMAPS set to a folder, the process's mappings at that
// moment are copied there as <what>-<pid>.smaps (for finding where the
// resident size goes).
inline void keepMappings(const char *what)
{
    const QByteArray folder = qgetenv("QUIREPANE_BENCH_SMAPS");
    if (folder.isEmpty())
        return;
    QFile from(QStringLiteral("/proc/self/smaps"));
    QFile to(QString::fromLocal8Bit(folder) + QStringLiteral("/%1-%2.smaps")
                                                 .arg(QLatin1String(what))
                                                 .arg(QCoreApplication::applicationPid()));
    if (from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly))
        to.write(from.readAll());
}

inline void reportResident(const char *what)
{
    keepMappings(what);
    std::printf("%s %lld\n", what, static_cast<long long>(BenchSupport::procStatusKb("VmRSS")));
    if (qEnvironmentVariableIsSet("QUIREPANE_BENCH_RSS_PARTS"))
        std::fprintf(stderr, "%s: anonymous %lld kB, files %lld kB\n", what,
                     static_cast<long long>(BenchSupport::procStatusKb("RssAnon")),
                     static_cast<long long>(BenchSupport::procStatusKb("RssFile")));
    std::fflush(stdout);
}

// Waits (in the event loop) until watch saw its paint, at most ms.
inline bool waitForPaint(const PaintWatch &watch, int ms = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!watch.painted && clock.elapsed() < ms)
        BenchSupport::settle(1);
    BenchSupport::settle(20);
    return watch.painted;
}

} // namespace FirstPage

#endif // FIRST_PAGE_H
