// The least a viewer does to show a PDF's first page, for quirepane_bench to
// compare the quirepane program with: a window of the device's size, the
// document opened by poppler from its path, page 1 rendered at the viewer's
// starting zoom (220 %) into a label in a scroll area, and painted.
//
//   minimal_viewer document.pdf [word]
//
// It reports as first_page.h says; with a word it then searches every page
// for it, as a bare loop of Page::search.

#include "first_page.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>

#include <poppler-qt5.h>

#include <memory>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    Poppler::setDebugErrorFunction([](const QString &, const QVariant &) {}, QVariant());

    QScrollArea area;
    auto *label = new QLabel;
    area.setWidget(label);
    area.setFixedSize(1024, 540);
    area.show();
    QCoreApplication::processEvents(QEventLoop::AllEvents);

    FirstPage::PaintWatch watch;
    label->installEventFilter(&watch);
    std::unique_ptr<Poppler::Document> document(Poppler::Document::load(QString::fromLocal8Bit(argv[1])));
    if (!document || document->isLocked())
        return 1;
    {
        std::unique_ptr<Poppler::Page> page(document->page(0));
        if (!page)
            return 1;
        label->setPixmap(QPixmap::fromImage(page->renderToImage(158.4, 158.4)));
        label->adjustSize();
    }
    watch.arm();
    if (!FirstPage::waitForPaint(watch))
        return 1;
    FirstPage::reportResident("rss-open");

    if (argc > 2) {
        const QString word = QString::fromLocal8Bit(argv[2]);
        int hits = 0;
        for (int i = 0; i < document->numPages(); ++i) {
            std::unique_ptr<Poppler::Page> page(document->page(i));
            if (page)
                hits += page->search(word, Poppler::Page::IgnoreCase).size();
        }
        BenchSupport::settle(200);
        FirstPage::reportResident("rss-search");
        std::printf("hits %d\n", hits);
        std::fflush(stdout);
    }
    return 0;
}
