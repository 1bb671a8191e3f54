// The input block around every page rendering: the page buttons and the zoom
// controls are taken off their slots, so taps that pile up while the GUI
// thread renders are dropped instead of starting more renderings.

#include "pdf_main_window.h"

#include "dragscrollbutton.h"
#include "navigationbar.h"
#include "ui_pdf_main_window.h"

#include <QCoreApplication>

void PdfMainWindow::showLoadWaitingSplash()
{
    disconnect(prevPageButton, SIGNAL(clicked()), this, SLOT(onPrevPageClicked()));
    disconnect(nextPageButton, SIGNAL(clicked()), this, SLOT(onNextPageClicked()));
    disconnect(ui->navigationFrame, SIGNAL(zoomSignal(bool)), this, SLOT(onZoomChanged(bool)));
    disconnect(ui->navigationFrame, SIGNAL(zoomFitSignal()), this, SLOT(onZoomFitClicked()));
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void PdfMainWindow::hideLoadWaitingSplash()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    connect(prevPageButton, SIGNAL(clicked()), this, SLOT(onPrevPageClicked()), Qt::UniqueConnection);
    connect(nextPageButton, SIGNAL(clicked()), this, SLOT(onNextPageClicked()), Qt::UniqueConnection);
    connect(ui->navigationFrame, SIGNAL(zoomSignal(bool)), this, SLOT(onZoomChanged(bool)),
            Qt::UniqueConnection);
    connect(ui->navigationFrame, SIGNAL(zoomFitSignal()), this, SLOT(onZoomFitClicked()),
            Qt::UniqueConnection);
}
