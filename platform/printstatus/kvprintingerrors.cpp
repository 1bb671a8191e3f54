/*
 * Turns a print error value into the two texts shown to the operator: a translated sentence and a
 * number suffix. Both are derived from the value alone, so the number still identifies an error
 * whose sentence is only the general one.
 */
#include "kvprintingerrors.h"

QString KVPrintingErrors::getPrintErrorText(ZanthPrintError error)
{
    // There is no default case: a value that matches none, such as an integer cast to the enum,
    // leaves the switch and gets the sentence for an unknown error.
    switch (error) {
    case NoError:
        return tr("No print error occurred.", "Print error");
    case NoPrinter:
        return tr("No printer is available. Connect a printer and try again.", "Print error");
    case PrinterOffline:
        return tr("The printer is offline. Check that it is switched on and ready.", "Print error");
    case LidOpen:
        return tr("The printer's lid is open. Close the lid to print.", "Print error");
    case NoPrintingPalette:
        return tr("No printing palette is loaded. Load a ribbon to print.", "Print error");
    case NoSupplyLoaded:
        return tr("No label supply is loaded. Load labels to print.", "Print error");
    case JobRefused:
        return tr("The printer refused the print job.", "Print error");
    case CommunicationFailure:
        return tr("The print job could not be sent to the printer.", "Print error");
    case PrintServiceUnavailable:
        return tr("The print service is not available. Try again in a moment.", "Print error");
    case SpoolWriteFailed:
        return tr("The print job could not be stored for printing.", "Print error");
    case PrintingCancelled:
        return tr("Printing was cancelled.", "Print error");
    }
    return tr("An unknown print error occurred.", "Print error");
}

QString KVPrintingErrors::getPrintErrorNumber(ZanthPrintError error)
{
    // Zeros pad the number to three digits, so LidOpen (3) gives " (E003)".
    return QStringLiteral(" (E%1)").arg(static_cast<int>(error), 3, 10, QLatin1Char('0'));
}
