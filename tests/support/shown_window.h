#ifndef SHOWN_WINDOW_H
#define SHOWN_WINDOW_H

// The viewer window of a test, shown as the launcher shows it, with access to
// its state. Header only: it builds with the window's headers, which every
// test of the viewer has.

#include "navigationbar.h"
#include "pdf_main_window.h"
#include "pdf_main_window_test_access.h"
#include "testsupport.h"

#include <QGraphicsPixmapItem>
#include <QImage>
#include <QLayout>
#include <QPoint>
#include <QSize>
#include <QTest>

#include <memory>
#include <optional>

namespace TestSupport {

// Holds a window and its access. A test class derives from it (after
// QObject) and uses window and access as its own; a test function can hold
// one of its own.
class ShownWindow
{
public:
    enum Wait {
        UntilExposed, // shown and drawn
        UntilActive,  // activated too, so that it has the keyboard focus
    };

    std::unique_ptr<PdfMainWindow> window;
    std::unique_ptr<PdfMainWindowTestAccess> access;

    // Replaces the window with a new one in the given mode, fixed at size,
    // moved to position when one is given, and shows it. False when it was
    // not exposed (or active) in time.
    bool showWindow(Wait wait = UntilActive, bool testMode = true, const QSize &size = QSize(1024, 540),
                    std::optional<QPoint> position = std::nullopt)
    {
        window.reset(new PdfMainWindow(testMode, nullptr));
        access.reset(new PdfMainWindowTestAccess(window.get()));
        window->setFixedSize(size);
        if (position)
            window->move(*position);
        window->show();
        if (wait == UntilExposed)
            return QTest::qWaitForWindowExposed(window.get());
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }

    // Opens a generated fixture; true when the window has a document then.
    bool openFixture(const QString &name)
    {
        window->openFileByPath(fixture(name));
        return access->document() != nullptr;
    }

    void closeWindow()
    {
        access.reset();
        window.reset();
    }
};

// The image the window shows for its page item, in format; null without a
// page item.
inline QImage shownImage(const PdfMainWindowTestAccess &access, QImage::Format format = QImage::Format_RGB32)
{
    if (!access.pageItem())
        return QImage();
    return access.pageItem()->pixmap().toImage().convertToFormat(format);
}

// Whether image has a dark pixel (of grey below 128) among every second
// pixel of every second line.
inline bool hasDarkPixel(const QImage &image)
{
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            if (qGray(image.pixel(x, y)) < 128)
                return true;
        }
    }
    return false;
}

// The tool row of the toolbar that the window puts into its navigation bar,
// found by walking the layouts as the operator sees them; null when the
// toolbar is not built that way.
inline QLayout *toolRow(PdfMainWindow *window)
{
    auto *bar = window->findChild<NavigationBar *>(QStringLiteral("navigationFrame"));
    QLayoutItem *toolbar = bar && bar->layout() ? bar->layout()->itemAt(0) : nullptr;
    QLayoutItem *row = toolbar && toolbar->layout() ? toolbar->layout()->itemAt(1) : nullptr;
    return row ? row->layout() : nullptr;
}

// A control of the tool row: 0 the previous-page button, 1 the page edit,
// 2 the next-page button, 3 the page count, 5 the search field, 6 the search
// button.
inline QWidget *toolRowWidget(PdfMainWindow *window, int index)
{
    QLayout *row = toolRow(window);
    QLayoutItem *item = row ? row->itemAt(index) : nullptr;
    return item ? item->widget() : nullptr;
}

} // namespace TestSupport

#endif // SHOWN_WINDOW_H
