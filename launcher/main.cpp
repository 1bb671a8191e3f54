// The quirepane program: starts the application, shows the viewer window and
// opens the document named on the command line.

#include "allocator_settings.h"
#include "analyticslibrary.h"
#include "kvlogger.h"
#include "moduleresourceicons.h"
#include "pdf_main_window.h"
#include "platform_settings.h"
#include "termination.h"

#include <QApplication>
#include <QFont>
#include <QJsonObject>
#include <QLocale>
#include <QSettings>
#include <QStringList>
#include <QTranslator>
#include <QUuid>
#include <QtPlugin>

#include <fontconfig/fontconfig.h>

#include <thread>

Q_IMPORT_PLUGIN(PngReadingPlugin)

namespace {

const QString applicationFontFamily = QStringLiteral("_Air Zorvik");
const QString softwareVersion = QStringLiteral(QUIREPANE_SOFTWARE_VERSION);
const QString testModeSwitch = QStringLiteral("--kvtestmode");

void fillSessionHit(QJsonObject &hit, const QString &sessionId)
{
    hit.insert(QStringLiteral("applicationName"), QCoreApplication::applicationName());
    hit.insert(QStringLiteral("sessionId"), sessionId);
    hit.insert(QStringLiteral("softwareVersion"), softwareVersion);
}

// fontconfig reads its configuration and its font cache (some milliseconds)
// on a thread of its own while the application starts and the document
// loads; the window's fonts are set up once it is done.
class FontSetUp
{
public:
    FontSetUp() : thread([] { FcInit(); }) {}
    ~FontSetUp() { done(); }
    FontSetUp(const FontSetUp &) = delete;
    FontSetUp &operator=(const FontSetUp &) = delete;

    void done()
    {
        if (thread.joinable())
            thread.join();
    }

private:
    std::thread thread;
};

} // namespace

int main(int argc, char *argv[])
{
    applyPageImageAllocatorSettings();
    installTerminationHandlers();
    FontSetUp fontSetUp;
    applyPlatformSettings(argc, argv);
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Korvatek"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("korvatek.com"));
    QCoreApplication::setApplicationName(QStringLiteral(QUIREPANE_PRODUCT_NAME));

    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Korvatek"),
                       QStringLiteral("Vantorel"));
    const QString language =
        settings.value(QStringLiteral("locale") + QLatin1Char('/') + QStringLiteral("language"),
                       QStringLiteral("en_US"))
            .toString();
    QLocale::setDefault(QLocale(language));

    QTranslator translator;
    translator.load(QLocale(), QStringLiteral("vantorel"), QStringLiteral("_"),
                    QStringLiteral(QUIREPANE_TRANSLATIONS_DIR), QString());
    QCoreApplication::installTranslator(&translator);

    setupLogger();

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const bool testMode = arguments.contains(testModeSwitch, Qt::CaseInsensitive);
    if (testMode) {
        for (int i = 0; i < arguments.size(); ++i) {
            if (arguments.at(i).compare(testModeSwitch, Qt::CaseInsensitive) == 0) {
                arguments.removeAt(i);
                break;
            }
        }
    }

    // Stopped before there is a window: nothing was shown, nothing to end.
    if (terminationRequested())
        return 0;

    // The document named is loaded first, so that its first page is drawn
    // on the render worker while the fonts are found and the window is made
    // and shown.
    PdfMainWindow::LoadedAheadPointer ahead;
    if (!arguments.isEmpty())
        ahead = PdfMainWindow::loadAhead(arguments.first());

    qInitResources_module_resource_icons();
    fontSetUp.done();
    QFont font = QApplication::font();
    font.setFamily(applicationFontFamily);
    font.setPixelSize(16);
    QApplication::setFont(font, nullptr);

    application.setStyleSheet(QStringLiteral(
        "QSpinBox { border: 3px inset grey; } QSpinBox::up-button { subcontrol-position: right; "
        "width: 45px; height: 40px;} QSpinBox::down-button { subcontrol-position: left; width: "
        "45px; height: 40px;} "));

    PdfMainWindow window(testMode, nullptr);
    window.setFixedSize(1024, 540);
    window.show();
    closeOnTerminationSignals(&window);
    QCoreApplication::processEvents(QEventLoop::AllEvents);

    // A window closed meanwhile (a stop signal, or the close control while
    // the first page renders) opens nothing more.
    if (!arguments.isEmpty() && !terminationRequested() && window.isVisible())
        window.openLoadedAhead(std::move(ahead));
    ahead.reset();

    QString sessionId = QUuid::createUuid().toString();
    sessionId.remove(QLatin1Char('{'));
    sessionId.remove(QLatin1Char('}'));
    application.setProperty("uid", QVariant(sessionId));

    QJsonObject hit;
    fillSessionHit(hit, sessionId);
    AnalyticsLibrary::sendAnalyticHit(AnalyticsLibrary::ApplicationStartHit, hit);

    // The window's close asks the event loop to quit, which does nothing
    // while the loop is not running yet: a close before this point ends the
    // run here instead of leaving it waiting in a loop without a window.
    if (terminationRequested())
        window.close();
    const int result = window.isVisible() ? application.exec() : 0;

    fillSessionHit(hit, sessionId);
    AnalyticsLibrary::sendAnalyticHit(AnalyticsLibrary::ApplicationEndHit, hit);
    return result;
}
