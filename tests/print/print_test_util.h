#ifndef PRINT_TEST_UTIL_H
#define PRINT_TEST_UTIL_H

// What the print tests share: a private printer state (supply file, spool
// folder and settings store in a temporary folder), opening the print dialog
// through the file menu, and finding the dialog, its controls and the error
// boxes the way an operator sees them.

#include "dragscrollbutton.h"
#include "filemenuwidget.h"
#include "multipageprintdialog.h"
#include "multipageprintwidget.h"
#include "printmessagehelper.h"
#include "popplersupport.h"
#include "pwgreader.h"
#include "shown_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace PrintTest {

// The supply of a 4 by 6 inch label with a black ribbon; overrides replace
// its members.
inline QJsonObject supply(const QJsonObject &overrides = QJsonObject())
{
    QJsonObject object{{"sku", "LBL-102x152"},
                       {"custom", false},
                       {"width", 288},
                       {"height", 432},
                       {"materialType", 1},
                       {"ribbonSkus", QJsonArray{"RBN-K"}},
                       {"ribbons", QJsonArray{"Black"}},
                       {"ribbonMask", 1},
                       {"palette", QJsonArray{"#000000"}},
                       {"stripeWidth", 0},
                       {"stripeColor", "#000000"},
                       {"maxPrintSpeed", 6},
                       {"colorHeats", QJsonArray{50}},
                       {"lidOpen", false},
                       {"orientation", 1}};
    for (auto member = overrides.begin(); member != overrides.end(); ++member)
        object.insert(member.key(), member.value());
    return object;
}

// The printer's state, the spool folder and the settings store of one test
// program, all in a temporary folder.
class Printer
{
public:
    // spool false: no spool folder is named (jobs then go to the print
    // service unless the window is in test mode).
    explicit Printer(bool spool = true)
    {
        qputenv("KV_SUPPLY_FILE", supplyFile().toUtf8());
        if (spool) {
            QDir().mkpath(spoolFolder());
            qputenv("KV_PRINT_SPOOL", spoolFolder().toUtf8());
        } else {
            qunsetenv("KV_PRINT_SPOOL");
        }
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.filePath("config"));
        QStandardPaths::setTestModeEnabled(true);
    }

    bool isValid() const { return folder.isValid(); }
    QString supplyFile() const { return folder.filePath("supply.json"); }
    QString spoolFolder() const { return folder.filePath("spool"); }

    // Publishes a supply state as the printer does: a new file renamed over
    // the old one.
    bool load(const QJsonObject &state) const
    {
        QSaveFile file(supplyFile());
        return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(state).toJson()) > 0 && file.commit();
    }

    // The finished jobs in the spool folder, oldest first.
    QStringList jobs() const
    {
        return QDir(spoolFolder()).entryList({"job-*.pwg"}, QDir::Files, QDir::Time | QDir::Reversed);
    }
    QList<PwgPage> readJob(const QString &name, QString *error) const
    {
        return PwgReader::readFile(QDir(spoolFolder()).filePath(name), error);
    }
    // Removes the jobs, so that each test sees only its own.
    void clearJobs() const
    {
        for (const QString &job : jobs())
            QFile::remove(QDir(spoolFolder()).filePath(job));
    }

    // The print options as the window stored them; an invalid value when
    // absent.
    static QVariant storedOption(const QString &key) { return QSettings().value(key); }
    static void clearOptions() { QSettings().clear(); }

private:
    QTemporaryDir folder;
};

// The shown print dialog among the top-level widgets, null when none.
inline MultiPagePrintDialog *shownDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<MultiPagePrintDialog *>(widget)) {
            if (dialog->isVisible())
                return dialog;
        }
    }
    return nullptr;
}

inline int dialogCount()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        count += qobject_cast<MultiPagePrintDialog *>(widget) != nullptr;
    return count;
}

// The shown print error boxes.
inline QList<QWidget *> errorBoxes()
{
    QList<QWidget *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->objectName() == QLatin1String(PrintMessageHelper::boxObjectName))
            boxes << widget;
    }
    return boxes;
}

inline void closeErrorBoxes()
{
    for (QWidget *box : errorBoxes())
        box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A control of the shown dialog by its object name; null when missing.
template<typename T = QAbstractButton>
T *control(const char *name)
{
    MultiPagePrintDialog *dialog = shownDialog();
    return dialog ? dialog->findChild<T *>(QLatin1String(name)) : nullptr;
}

// Taps "Open Print Dialog" in the file menu; true when the dialog shows.
inline bool openPrintDialog(PdfMainWindowTestAccess &access)
{
    access.fileMenuButton()->click();
    access.printDialogButton()->click();
    return shownDialog() != nullptr;
}

// Sets a check of the dialog by tapping it when it differs.
inline bool setCheck(const char *name, bool on)
{
    QCheckBox *check = control<QCheckBox>(name);
    if (!check || !check->isVisible())
        return false;
    if (check->isChecked() != on)
        check->click();
    return check->isChecked() == on;
}

// Taps a button of the dialog times times.
inline bool tap(const char *name, int times = 1)
{
    QAbstractButton *button = control(name);
    if (!button)
        return false;
    for (int i = 0; i < times; ++i)
        button->click();
    return true;
}

// The 300-dpi print size of a crop in points: times 300/72, halves up.
inline QSize printSize(const QSize &crop)
{
    return QSize(qRound(crop.width() * 300.0 / 72.0), qRound(crop.height() * 300.0 / 72.0));
}

// An image as the job carries it: 8-bit RGB.
inline QImage asJobPixels(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB888);
}

// The forms image of a page of a file, made here from two whole renderings
// at dpi (with and without the values of its text fields that have one),
// their difference and a one-bit threshold: null when the page has no
// fields.
inline QImage referenceFormsImage(const QString &file, int pageNumber, double dpi)
{
    TestSupport::LoadedPage loaded = TestSupport::loadPage(file, pageNumber);
    if (!loaded.page)
        return QImage();
    const auto fields = TestSupport::formFields(*loaded.page);
    if (fields.empty())
        return QImage();
    QImage withValues = loaded.page->renderToImage(dpi, dpi);
    for (const auto &field : fields) {
        if (!TestSupport::getsTextItem(*field))
            continue;
        auto *text = static_cast<Poppler::FormFieldText *>(field.get());
        if (!text->text().isEmpty())
            text->setText(QString());
    }
    const QImage withoutValues = loaded.page->renderToImage(dpi, dpi);
    QImage difference(withValues.size(), QImage::Format_RGB32);
    for (int y = 0; y < difference.height(); ++y) {
        for (int x = 0; x < difference.width(); ++x) {
            const QRgb a = withValues.pixel(x, y);
            const QRgb b = withoutValues.pixel(x, y);
            difference.setPixel(x, y, qRgb(qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)),
                                           qAbs(qBlue(a) - qBlue(b))));
        }
    }
    return difference.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
}

// Where two images differ, whatever their formats: empty when they show the
// same pixels, or when no more than one pixel in tolerance differs.
inline QString pixelDifference(const QImage &a, const QImage &b, int tolerance = 0)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes %1x%2 and %3x%4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    QRect where;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            if (x.pixel(column, row) != y.pixel(column, row)) {
                ++count;
                where |= QRect(column, row, 1, 1);
            }
        }
    }
    if (!count || (tolerance > 0 && qint64(count) * tolerance <= qint64(x.width()) * x.height()))
        return QString();
    return QStringLiteral("%1 pixels differ within %2,%3 %4x%5")
        .arg(count).arg(where.x()).arg(where.y()).arg(where.width()).arg(where.height());
}

} // namespace PrintTest

#endif // PRINT_TEST_UTIL_H
