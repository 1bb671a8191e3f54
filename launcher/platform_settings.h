#ifndef PLATFORM_SETTINGS_H
#define PLATFORM_SETTINGS_H

// Settings of Qt's window-system platform that the program makes before its
// application object exists, from its command line and environment.

// The platform Qt will use: the -platform argument, else QT_QPA_PLATFORM,
// else Qt's default; only the plugin's name (what comes before a colon).
const char *chosenPlatformName(int argc, char *argv[]);

// The viewer draws nothing with OpenGL, and on the X11 platform Qt loads the
// GL libraries when the first window is shown unless told otherwise: there,
// QT_XCB_GL_INTEGRATION is set to "none" when it is not set already.
void applyPlatformSettings(int argc, char *argv[]);

#endif // PLATFORM_SETTINGS_H
