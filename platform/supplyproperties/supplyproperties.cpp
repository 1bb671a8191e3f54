/*
 * Keeps a copy of the last supply state read from the KVIPC channel and answers the supply getters
 * from that copy, so a getter never reads the channel. With watch on, each supplyStateChanged
 * replaces the copy, and the old and new values decide which of the three signals go out. The
 * printer's name and flags are separate from that state: setCurrentPrinter() alone sets them.
 */
#include "supplyproperties.h"

#include "kvipc.h"

struct SupplyProperties::Private
{
    KVIPC *ipc = nullptr;   // child of the supply properties
    KVSupplyState state;

    // Until the first setCurrentPrinter() the name is empty and the three flags are false.
    QString printerName;
    bool remoteOrNonAdmin = false;
    bool offline = false;
    bool printerTypeKV = false;
};

namespace {

// The label stock and how it lies in the printer.
bool supplyTypeDiffers(const KVSupplyState &a, const KVSupplyState &b)
{
    // The lid counts here, so opening it emits supplyTypeLoadedChanged() even when the label stock
    // stays the same.
    return a.sku != b.sku || a.size != b.size || a.materialType != b.materialType
           || a.lidOpen != b.lidOpen || a.orientation != b.orientation;
}

// The ribbons and what they print with.
bool ribbonsDiffer(const KVSupplyState &a, const KVSupplyState &b)
{
    return a.ribbons != b.ribbons || a.ribbonSkus != b.ribbonSkus || a.ribbonMask != b.ribbonMask
           || a.palette != b.palette || a.stripeWidth != b.stripeWidth
           || a.stripeColor != b.stripeColor || a.colorHeats != b.colorHeats
           || a.maxPrintSpeed != b.maxPrintSpeed;
}

} // namespace

SupplyProperties::SupplyProperties(const QString &supplyFile, bool watch, QObject *parent)
    : QObject(parent), d(new Private)
{
    d->ipc = new KVIPC(supplyFile, this);
    // Read before watch is tested, so the getters have values either way; without watch this first
    // reading stays for the object's whole life.
    d->state = d->ipc->supplyState();
    if (!watch)
        return;
    connect(d->ipc, &KVIPC::supplyStateChanged, this, [this] {
        const KVSupplyState old = d->state;
        // The copy is replaced before the signals go out, so a slot that calls a getter sees the
        // new values. The three tests are independent: a new sku with a changed custom flag emits
        // two signals.
        d->state = d->ipc->supplyState();
        if (supplyTypeDiffers(old, d->state))
            emit supplyTypeLoadedChanged();
        if (ribbonsDiffer(old, d->state))
            emit ribbonsLoadedChanged();
        if (old.custom != d->state.custom)
            emit supplyTypeCustomChanged();
    });
}

SupplyProperties::~SupplyProperties()
{
    // The channel goes first, so nothing it sends reaches a half-gone object.
    delete d->ipc;
    // Deleting the channel also took it off this object's child list, so the QObject destructor
    // does not delete it again.
    delete d;
}

KVIPC *SupplyProperties::runningKvipc() const
{
    return d->ipc;
}

QSizeF SupplyProperties::getLoadedSupplySize() const
{
    return d->state.size;
}

QList<QColor> SupplyProperties::getPrintingPalette() const
{
    return d->state.palette;
}

int SupplyProperties::getLoadedRibbonMask() const
{
    return d->state.ribbonMask;
}

double SupplyProperties::getLoadedStripedSupplyWidth() const
{
    return d->state.stripeWidth;
}

QColor SupplyProperties::getLoadedStripedSupplyColor() const
{
    return d->state.stripeColor;
}

bool SupplyProperties::getLidOpen() const
{
    return d->state.lidOpen;
}

QString SupplyProperties::getLoadedSupplySku() const
{
    return d->state.sku;
}

QStringList SupplyProperties::getLoadedRibbonSkus() const
{
    return d->state.ribbonSkus;
}

QStringList SupplyProperties::getLoadedRibbons() const
{
    return d->state.ribbons;
}

int SupplyProperties::getMaxPrintSpeed() const
{
    return d->state.maxPrintSpeed;
}

QList<int> SupplyProperties::getColorHeats() const
{
    return d->state.colorHeats;
}

int SupplyProperties::getLoadedMaterialType() const
{
    return d->state.materialType;
}

bool SupplyProperties::getLoadedSupplyCustom() const
{
    return d->state.custom;
}

QString SupplyProperties::getCurrentPrinterName() const
{
    return d->printerName;
}

bool SupplyProperties::getCurrentPrinterIsRemoteOrNonAdmin() const
{
    return d->remoteOrNonAdmin;
}

bool SupplyProperties::getCurrentPrinterIsOffline() const
{
    return d->offline;
}

bool SupplyProperties::getCurrentPrinterIsKV() const
{
    return d->printerTypeKV;
}

// No signal tells of the change, so code that shows these values has to read them again after the
// call.
void SupplyProperties::setCurrentPrinter(QString printerName, bool remoteOrNonAdmin, bool offline,
                                         bool printerTypeKV)
{
    d->printerName = printerName;
    d->remoteOrNonAdmin = remoteOrNonAdmin;
    d->offline = offline;
    d->printerTypeKV = printerTypeKV;
}
