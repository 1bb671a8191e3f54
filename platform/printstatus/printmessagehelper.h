#ifndef PRINTMESSAGEHELPER_H
#define PRINTMESSAGEHELPER_H

// Shows print errors to the operator in the device's frameless message box:
// one box per error, which the operator closes.

#include "kvprintingerrors.h"
#include "kvprintstatus_global.h"

#include <QCoreApplication>
#include <QString>

class KVMessageBox;

class KVPRINTSTATUS_EXPORT PrintMessageHelper
{
    Q_DECLARE_TR_FUNCTIONS(PrintMessageHelper)

public:
    // The box's object name, by which it can be found among the top-level
    // widgets.
    static const char *const boxObjectName;

    // The error's text and number.
    static void printError(KVPrintingErrors::ZanthPrintError error);
    // The error's text and number, then the code text given by the failing
    // part (a print service message, for instance).
    static void printErrorCode(KVPrintingErrors::ZanthPrintError error, const QString &errorCode);
};

#endif // PRINTMESSAGEHELPER_H
