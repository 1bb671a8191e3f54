#ifndef VIEWER_LOG_H
#define VIEWER_LOG_H

#include "kvlogger.h"

// Every record of the window carries the window's source name and the full
// function text it is given, so that records read the same whichever file of
// the window writes them.
#define PDF_WINDOW_LOG_DEBUG(functionText)                                                        \
    CuteMessageLogger(loggerInstance(), Logger::Debug, "pdf_main_window", __LINE__, functionText) \
        .write()

#endif // VIEWER_LOG_H
