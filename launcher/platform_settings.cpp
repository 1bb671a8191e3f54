/*
 * Picks out the Qt platform that will load and, for xcb, turns GL integration off through the
 * environment, which must happen before QApplication is constructed.
 */
#include "platform_settings.h"

#include <QByteArray>
#include <QtGlobal>
#include <QtGui/qtgui-config.h>

#include <cstring>
#include <string>

const char *chosenPlatformName(int argc, char *argv[])
{
    static std::string name;
    const char *chosen = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            chosen = argv[i + 1];
    }
    // Held in a named variable because chosen may point into its bytes until name copies them.
    const QByteArray fromEnvironment = qgetenv("QT_QPA_PLATFORM");
    if (!chosen && !fromEnvironment.isEmpty())
        chosen = fromEnvironment.constData();
    if (!chosen)
        chosen = QT_QPA_DEFAULT_PLATFORM_NAME;
    name = chosen;
    // "xcb:option" becomes "xcb"; without a colon, find gives npos and the whole name stays.
    name = name.substr(0, name.find(':'));
    return name.c_str();
}

void applyPlatformSettings(int argc, char *argv[])
{
    if (std::strcmp(chosenPlatformName(argc, argv), "xcb") == 0 && !qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}
