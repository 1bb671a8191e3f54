/*
 * Builds the box hidden and leaves its showing, repainting and event handling to update(), which
 * the search calls again and again. No timer drives it: between two calls the box neither redraws
 * nor reacts to a click. Cancelling only sets a flag, which update() reads before and after it
 * runs events and turns into its false answer, so the search itself has to stop.
 */
#include "search_progress.h"

#include "window/viewer_constants.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// How often the window's events run while a search goes on, at most.
const int eventsEveryMs = 20;

int busyDelayMs()
{
    // A value that is unset, not a number or negative falls back to the constant; 0 is accepted
    // and shows the box at the first update().
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue("QUIREPANE_SEARCH_BUSY_MS", &ok);
    return ok && wanted >= 0 ? wanted : ViewerConstants::searchBusyDelayMs;
}

} // namespace

SearchProgress::SearchProgress(int pages, QWidget *window)
    : QDialog(window, Qt::Dialog | Qt::FramelessWindowHint)
    , pages(qMax(0, pages))
    , delayMs(busyDelayMs())
    , label(new QLabel(this))
    , bar(new QProgressBar(this))
    , cancelButton(new QPushButton(this))
{
    setObjectName(QStringLiteral("searchProgress"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(420, 170);
    setStyleSheet(QStringLiteral("QDialog { background-color: #2b2b2b; border: 2px solid #fd7800; }"
                                 "QLabel { color: white; }"));

    label->setObjectName(QStringLiteral("searchProgressLabel"));
    label->setAlignment(Qt::AlignCenter);
    bar->setObjectName(QStringLiteral("searchProgressBar"));
    // With 0 pages the range is 0 to 0, which Qt draws as a busy indicator instead of a share
    // done.
    bar->setRange(0, this->pages);
    bar->setTextVisible(false);
    bar->setFixedHeight(20);
    cancelButton->setObjectName(QStringLiteral("searchCancelButton"));
    cancelButton->setText(QCoreApplication::translate("PdfMainWindow", "Cancel", "Button that stops a running search."));
    cancelButton->setFixedSize(160, 48);
    cancelButton->setFocusPolicy(Qt::NoFocus);
    cancelButton->setStyleSheet(QStringLiteral("QPushButton { background-color: #fd7800; color: white; "
                                               "border-radius: 6px; }"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(bar);
    layout->addWidget(cancelButton, 0, Qt::AlignHCenter);

    // Cancel, Escape and a close of the box all end the search.
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::rejected, this, [this] { cancelRequested = true; });

    showCount(0);
    // The delay counts from construction, not from the first update().
    clock.start();
}

void SearchProgress::showCount(int searched)
{
    bar->setValue(qBound(0, searched, pages));
    label->setText(QCoreApplication::translate("PdfMainWindow", "%1 of %2 pages searched",
                                               "Progress of a search through the whole document.")
                       .arg(searched)
                       .arg(pages));
}

bool SearchProgress::update(int searched)
{
    if (cancelRequested)
        return false;
    const bool due = !isVisible() && clock.elapsed() >= delayMs;
    if (due) {
        // Centres the box: with the window's centre at (960, 540) on screen and the box's own at
        // (209, 84), its top left corner goes to (751, 456).
        if (QWidget *window = parentWidget())
            move(window->mapToGlobal(window->rect().center()) - rect().center());
        show();
    }
    if (!isVisible())
        return true;
    // The first events after the box comes up run at once, so that it is
    // drawn; then every little while.
    if (due || !eventsRun || sinceEvents.elapsed() >= eventsEveryMs) {
        showCount(searched);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        eventsRun = true;
        // Restarted after the events have run, so the time they took does not count towards the
        // next interval.
        sinceEvents.start();
    }
    // Read again because the events just run may have delivered the cancel.
    return !cancelRequested;
}
