// Opens the PDF named by its argument in the window and prints whether the
// document was loaded. Run by test_hostile_pages with fifo_swap preloaded,
// which puts a FIFO in the file's place just before the program opens it.
//
// With --ahead <path> <image>, it loads the document before the window is
// made and opens it there as the program opens the one on its command line
// (PdfMainWindow::loadAhead, openLoadedAhead), prints the number of pages
// too, and writes the page shown to the PNG file image. Run so by
// test_loading with fifo_swap preloaded to put another file in the path's
// place while the document loads.

#include "pdf_main_window.h"
#include "pdf_main_window_test_access.h"

#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QImage>

#include <poppler-qt5.h>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--ahead") == 0) {
        PdfMainWindow::LoadedAheadPointer ahead = PdfMainWindow::loadAhead(QString::fromLocal8Bit(argv[2]));
        PdfMainWindow window(false, nullptr);
        PdfMainWindowTestAccess access(&window);
        window.setFixedSize(1024, 540);
        window.show();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        window.openLoadedAhead(std::move(ahead));
        const int pages = access.document() ? access.document()->numPages() : 0;
        std::printf("document loaded: %d pages: %d\n", int(access.document() != nullptr), pages);
        const QImage shown = access.pageItem() ? access.pageItem()->pixmap().toImage() : QImage();
        std::printf("image written: %d\n", int(!shown.isNull() && shown.save(QString::fromLocal8Bit(argv[3]), "PNG")));
        std::fflush(stdout);
        return 0;
    }
    if (argc < 2)
        return 2;
    PdfMainWindow window(true, nullptr);
    PdfMainWindowTestAccess access(&window);
    window.openFileByPath(QString::fromLocal8Bit(argv[1]));
    std::printf("document loaded: %d\n", int(access.document() != nullptr));
    std::fflush(stdout);
    return 0;
}
