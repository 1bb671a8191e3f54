#ifndef KVPRINTINGERRORS_H
#define KVPRINTINGERRORS_H

// The device's print errors: one value per cause, a translated sentence for
// the operator and a number text that names the error on the device.

#include "kvprintstatus_global.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>

class KVPRINTSTATUS_EXPORT KVPrintingErrors
{
    Q_GADGET
    Q_DECLARE_TR_FUNCTIONS(KVPrintingErrors)

public:
    enum ZanthPrintError {
        NoError = 0,
        NoPrinter = 1,                // no destination to print to
        PrinterOffline = 2,           // stopped, not accepting jobs or reported offline
        LidOpen = 3,                  // the printer's lid is open
        NoPrintingPalette = 4,        // no ribbon colour to print with
        NoSupplyLoaded = 5,           // no label supply loaded or the supply state unreadable
        JobRefused = 6,               // the print service refused the job
        CommunicationFailure = 7,     // the job could not be handed to the print service
        PrintServiceUnavailable = 8,  // the print service cannot be reached
        SpoolWriteFailed = 9,         // the job could not be written to the spool folder
        PrintingCancelled = 10,       // printing was abandoned while a job was open
    };
    Q_ENUM(ZanthPrintError)

    // The sentence shown to the operator, in the current language.
    static QString getPrintErrorText(ZanthPrintError error);
    // The error's number as shown after the sentence; it starts with its own
    // separator, so the two are joined without one: " (E004)".
    static QString getPrintErrorNumber(ZanthPrintError error);
};

#endif // KVPRINTINGERRORS_H
