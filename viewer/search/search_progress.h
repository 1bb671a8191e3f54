#ifndef SEARCH_PROGRESS_H
#define SEARCH_PROGRESS_H

// The busy sign of a whole-document search: a small box over the window that
// tells how many pages have been searched, with a Cancel button. It comes up
// only once the search has run for a while (ViewerConstants::searchBusyDelayMs,
// or QUIREPANE_SEARCH_BUSY_MS milliseconds when that is set), so a quick
// search shows none. The search calls update() on the GUI thread as it goes;
// that is also where the window's events run during a search.

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;

class SearchProgress : public QDialog
{
public:
    // A box for a search over pages pages, window modal over window.
    SearchProgress(int pages, QWidget *window);

    // Pages searched so far: shows the box once its delay has passed, shows
    // the count, and runs the pending events now and then. False once the
    // operator has cancelled the search.
    bool update(int searched);
    bool wasCancelled() const { return cancelRequested; }

private:
    void showCount(int searched);

    const int pages;
    int delayMs;
    QElapsedTimer clock;
    QElapsedTimer sinceEvents;
    bool eventsRun = false;
    bool cancelRequested = false;
    QLabel *label;
    QProgressBar *bar;
    QPushButton *cancelButton;
};

#endif // SEARCH_PROGRESS_H
