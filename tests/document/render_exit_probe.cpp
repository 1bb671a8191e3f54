// A program that ends while a page rendering it left running is still
// inside poppler: it opens the document named by its argument with a short
// rendering time limit, closes the window and returns 3 from main. It must
// end with that status, at once, whatever the left rendering does.

#include "page_render.h"
#include "pdf_main_window.h"
#include "render_worker.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    PageRender::setTimeLimit(300);
    {
        PdfMainWindow window(true, nullptr);
        window.setFixedSize(1024, 540);
        window.show();
        window.openFileByPath(QString::fromLocal8Bit(argv[1]));
        // The rendering left running is what this program is about.
        std::printf("left renderings: %d\n", RenderWorker::abandonedRunning());
        std::fflush(stdout);
    }
    return 3;
}
