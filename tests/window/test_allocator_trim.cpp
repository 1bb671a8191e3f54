// Memory that ended threads freed goes back to the system, in a process
// with the program's allocator settings (page images kept on the heap, a
// trim threshold above a thread arena's size): after threads that end
// while the search has the threshold lowered (as the search's workers do).
//
// A thread arena's heap left as it is keeps all that was freed in it; a
// long-lived thread started later (the print engine's encoders) takes that
// arena over and keeps it for the life of the process.
//
// And while a print job keeps its heaps, a page-image-sized block freed in a
// thread's arena is there for the next one, not mapped and faulted in anew.

#include "allocator_settings.h"
#include "testsupport.h"

#include "window/allocator_trim.h"

#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

namespace {

const qint64 mib = 1024 * 1024;

// A thread arena trimmed to the bottom keeps its header, glibc's top pad
// and a few blocks in use.
const qint64 trimmedArenaBytes = 512 * 1024;

// The bytes the allocator's thread arenas hold mapped (free or not) beyond
// what a trimmed arena keeps, from malloc_info: every heap but the main
// arena's (the first).
qint64 threadArenaBytes()
{
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    if (!out)
        return -1;
    malloc_info(0, out);
    std::fclose(out);
    const QByteArray xml(text, int(size));
    std::free(text);
    qint64 total = 0;
    int heap = 0;
    for (int from = xml.indexOf("<heap nr="); from >= 0; from = xml.indexOf("<heap nr=", from + 1), ++heap) {
        const QByteArray tag("<system type=\"current\" size=\"");
        const int at = xml.indexOf(tag, from);
        if (at < 0)
            return -1;
        const int start = at + tag.size();
        if (heap > 0)
            total += qMax(Q_INT64_C(0), xml.mid(start, xml.indexOf('"', start) - start).toLongLong() - trimmedArenaBytes);
    }
    return total;
}

// Small blocks of about bytes in all, as a worker's document and text make.
std::vector<void *> smallBlocks(qint64 bytes)
{
    std::vector<void *> blocks;
    for (qint64 made = 0; made < bytes; made += 200) {
        if (void *block = std::malloc(size_t(100 + made % 200)))
            blocks.push_back(block);
    }
    return blocks;
}

void freeAll(std::vector<void *> &blocks)
{
    for (void *block : blocks)
        std::free(block);
    blocks.clear();
}

// Minor page faults of the calling thread so far.
long threadFaults()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// The last byte touch() wrote.
volatile unsigned char lastTouched = 0;

// Writes every byte of the block, in a way the compiler cannot leave out
// (nor the allocation with it).
void touch(void *block, size_t bytes)
{
    std::memset(block, 0x5a, bytes);
    lastTouched = static_cast<volatile unsigned char *>(block)[bytes - 1];
}

} // namespace

class TestAllocatorTrim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void endedThreadsGiveBack_data();
    void endedThreadsGiveBack();
    void pageImageHeapKeptForNext();
};

void TestAllocatorTrim::initTestCase()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("The sanitizer's allocator keeps memory of its own");
#endif
    if (qEnvironmentVariableIntValue("QUIREPANE_MALLOC_DEFAULTS") == 1)
        QSKIP("The allocator has its default settings here");
    // As the program sets them at its start.
    applyPageImageAllocatorSettings();
    QVERIFY(threadArenaBytes() >= 0);
}

void TestAllocatorTrim::endedThreadsGiveBack_data()
{
    QTest::addColumn<int>("threads");

    QTest::newRow("one thread") << 1;
    QTest::newRow("four threads") << 4;
}

void TestAllocatorTrim::endedThreadsGiveBack()
{
    QFETCH(int, threads);
    const qint64 churn = 16 * mib;
    const qint64 before = threadArenaBytes();
    {
        const AllocatorTrim::Lowered lowered;
        std::vector<std::thread> running;
        for (int i = 0; i < threads; ++i) {
            running.emplace_back([churn] {
                std::vector<void *> blocks = smallBlocks(churn);
                freeAll(blocks);
            });
        }
        for (std::thread &thread : running)
            thread.join();
    }
    const qint64 after = threadArenaBytes();
    QVERIFY2(after - before < 2 * mib * threads,
             qPrintable(QStringLiteral("the thread arenas hold %1 KiB more than before %2 thread(s) of %3 MiB each")
                            .arg((after - before) / 1024).arg(threads).arg(churn / mib)));
}

void TestAllocatorTrim::pageImageHeapKeptForNext()
{
    // In a thread of its own (its own arena), as the render worker draws a
    // job's page: its heap full with the page being drawn, then the
    // full-page masks of soft-masked images, one after the other.
    const size_t drawn = size_t(60 * mib);
    const size_t mask = size_t(8 * mib);
    const int masks = 10;
    long faults = -1;
    {
        const AllocatorTrim::HeapsKept kept;
        std::thread worker([&] {
            void *page = std::malloc(drawn);
            if (!page)
                return;
            touch(page, drawn);
            bool allocated = true;
            long start = 0;
            for (int i = 0; i <= masks && allocated; ++i) {
                if (i == 1)
                    start = threadFaults();
                void *block = std::malloc(mask);
                allocated = block != nullptr;
                if (allocated)
                    touch(block, mask);
                std::free(block);
            }
            if (allocated)
                faults = threadFaults() - start;
            std::free(page);
        });
        worker.join();
    }
    QVERIFY(faults >= 0);
    // A mask in a newly mapped heap each time would be some 2,000 faults of
    // 4 KiB pages each.
    QVERIFY2(faults < 1000, qPrintable(QStringLiteral("%1 page faults for %2 masks after the first").arg(faults)
                                           .arg(masks)));
}

QTEST_MAIN(TestAllocatorTrim)
#include "test_allocator_trim.moc"
