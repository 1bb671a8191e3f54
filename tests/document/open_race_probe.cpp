// Opens the PDF named by its argument in the window and prints whether the
// document was loaded. Run by test_hostile_pages with fifo_swap preloaded,
// which puts a FIFO in the file's place just before the program opens it.

#include "pdf_main_window.h"
#include "pdf_main_window_test_access.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    PdfMainWindow window(true, nullptr);
    PdfMainWindowTestAccess access(&window);
    window.openFileByPath(QString::fromLocal8Bit(argv[1]));
    std::printf("document loaded: %d\n", int(access.document() != nullptr));
    std::fflush(stdout);
    return 0;
}
