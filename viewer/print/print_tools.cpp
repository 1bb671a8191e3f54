// Printing entry point of the file menu.

#include "pdf_main_window.h"

#include "filemenuwidget.h"

void PdfMainWindow::onPrintClicked()
{
    // The print tools come with the printing libraries; until then the menu
    // item only closes the menu.
    fileMenu->hide();
}
