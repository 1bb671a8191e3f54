#ifndef KVPRINTING_H
#define KVPRINTING_H

// Types shared by the device's print components.

#include "kvprintcontroller_global.h"

#include <QObject>

namespace KVPrinting {
Q_NAMESPACE_EXPORT(KVPRINTCONTROLLER_EXPORT)

// The kind of the selected printer; callers pass it on without looking in.
enum PrinterType {
    UnknownPrinter = 0,
    KVLabelPrinter = 1,   // the device's own printer (and the spool folder)
    OtherPrinter = 2,
};
Q_ENUM_NS(PrinterType)

// The application module that prints.
enum KVModuleTypes {
    LabelDesignerModule = 0,
    TemplatesModule = 1,
    DatabaseModule = 2,
    SerialNumberModule = 3,
    ImageModule = 4,
    DocumentViewerModule = 5,
};
Q_ENUM_NS(KVModuleTypes)

} // namespace KVPrinting

// Canvas and data source of the label designer; the document viewer passes
// none.
class KVCanvasModel;
class DatasourceController;

#endif // KVPRINTING_H
