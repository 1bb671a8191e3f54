// The quirepane program: starts the application, shows the viewer window and
// opens the document named on the command line.

#include "analyticslibrary.h"
#include "kvlogger.h"
#include "moduleresourceicons.h"
#include "pdf_main_window.h"
#include "termination.h"

#include <QApplication>
#include <QFont>
#include <QJsonObject>
#include <QLocale>
#include <QSettings>
#include <QStringList>
#include <QTranslator>
#include <QUuid>

namespace {

const QString applicationFontFamily = QStringLiteral("_Air Zorvik");
const QString softwareVersion = QStringLiteral("3.0.5.5");
const QString testModeSwitch = QStringLiteral("--kvtestmode");

void fillSessionHit(QJsonObject &hit, const QString &sessionId)
{
    hit.insert(QStringLiteral("applicationName"), QCoreApplication::applicationName());
    hit.insert(QStringLiteral("sessionId"), sessionId);
    hit.insert(QStringLiteral("softwareVersion"), softwareVersion);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Korvatek"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("korvatek.com"));
    QCoreApplication::setApplicationName(QStringLiteral("Quirepane"));

    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Korvatek"),
                       QStringLiteral("Vantorel"));
    const QString language =
        settings.value(QStringLiteral("locale") + QLatin1Char('/') + QStringLiteral("language"),
                       QStringLiteral("en_US"))
            .toString();
    QLocale::setDefault(QLocale(language));

    QTranslator translator;
    translator.load(QLocale(), QStringLiteral("vantorel"), QStringLiteral("_"),
                    QStringLiteral("/usr/share/data/Korvatek/translations"), QString());
    QCoreApplication::installTranslator(&translator);

    qInitResources_module_resource_icons();
    QFont font = QApplication::font();
    font.setFamily(applicationFontFamily);
    font.setPixelSize(16);
    QApplication::setFont(font, nullptr);

    setupLogger();

    application.setStyleSheet(QStringLiteral(
        "QSpinBox { border: 3px inset grey; } QSpinBox::up-button { subcontrol-position: right; "
        "width: 45px; height: 40px;} QSpinBox::down-button { subcontrol-position: left; width: "
        "45px; height: 40px;} "));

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

    PdfMainWindow window(testMode, nullptr);
    window.setFixedSize(1024, 540);
    window.show();
    closeOnTerminationSignals(&window);
    QCoreApplication::processEvents(QEventLoop::AllEvents);

    if (!arguments.isEmpty())
        window.openFileByPath(arguments.first());

    QString sessionId = QUuid::createUuid().toString();
    sessionId.remove(QLatin1Char('{'));
    sessionId.remove(QLatin1Char('}'));
    application.setProperty("uid", QVariant(sessionId));

    QJsonObject hit;
    fillSessionHit(hit, sessionId);
    AnalyticsLibrary::sendAnalyticHit(AnalyticsLibrary::ApplicationStartHit, hit);

    const int result = application.exec();

    fillSessionHit(hit, sessionId);
    AnalyticsLibrary::sendAnalyticHit(AnalyticsLibrary::ApplicationEndHit, hit);
    return result;
}
