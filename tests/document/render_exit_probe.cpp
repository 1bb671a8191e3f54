// A program that ends while page renderings it left running are still
// inside poppler. It opens the document named by its last argument with a
// short rendering time limit and returns 3 from main, and must end with
// that status at once, whatever the left renderings do.
//
// With --cap it first leaves as many renderings as the window lets run
// (page 1, then page 2, then page 1 again) and then shows page 2 once
// more, and prints whether that page came out blank.

#include "document/page_render.h"
#include "document/render_worker.h"
#include "pdf_main_window.h"
#include "pdf_main_window_test_access.h"
#include "shown_window.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    const bool cap = argc > 2 && std::strcmp(argv[1], "--cap") == 0;
    PageRender::setTimeLimit(200);
    {
        PdfMainWindow window(true, nullptr);
        window.setFixedSize(1024, 540);
        window.show();
        PdfMainWindowTestAccess access(&window);
        window.openFileByPath(QString::fromLocal8Bit(argv[argc - 1]));
        if (cap) {
            window.setCurrentPageNumber(2);
            std::printf("second page blank at first: %d\n", int(!TestSupport::hasDarkPixel(TestSupport::shownImage(access))));
            window.setCurrentPageNumber(1);
            window.setCurrentPageNumber(2);
            std::printf("second page blank at last: %d\n", int(!TestSupport::hasDarkPixel(TestSupport::shownImage(access))));
        }
        // The renderings left running are what this program is about.
        std::printf("left renderings: %d\n", RenderWorker::abandonedRunning());
        std::fflush(stdout);
    }
    return 3;
}
