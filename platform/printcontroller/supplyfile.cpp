#include "supplyfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <climits>
#include <cmath>

namespace {

QString shortText(const QJsonValue &value)
{
    QString text;
    switch (value.type()) {
    case QJsonValue::Null:
        text = QStringLiteral("null");
        break;
    case QJsonValue::Bool:
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case QJsonValue::Double:
        text = QString::number(value.toDouble(), 'g', 17);
        break;
    case QJsonValue::String:
        text = QLatin1Char('"') + value.toString() + QLatin1Char('"');
        break;
    case QJsonValue::Array:
        text = QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        break;
    case QJsonValue::Object:
        text = QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        break;
    case QJsonValue::Undefined:
        text = QStringLiteral("undefined");
        break;
    }
    if (text.size() > 60)
        text = text.left(57) + QStringLiteral("...");
    return text;
}

// Reads the members of the supply object one by one. Each reader leaves its
// target untouched and notes a fault when the member is of the wrong type
// or out of range; a missing member (or null) is no fault.
class MemberReader
{
public:
    explicit MemberReader(const QJsonObject &object) : object(object) {}

    QStringList faults;

    bool present(const QString &key) const
    {
        const QJsonValue value = object.value(key);
        return !value.isUndefined() && !value.isNull();
    }

    void readString(const QString &key, QString &target)
    {
        if (!present(key))
            return;
        const QJsonValue value = object.value(key);
        if (!value.isString())
            return fault(key, value, QStringLiteral("is not a text"));
        target = value.toString();
    }

    void readBool(const QString &key, bool &target)
    {
        if (!present(key))
            return;
        const QJsonValue value = object.value(key);
        if (!value.isBool())
            return fault(key, value, QStringLiteral("is not true or false"));
        target = value.toBool();
    }

    // A finite number not below 0.
    bool number(const QString &key, double &target)
    {
        const QJsonValue value = object.value(key);
        if (!value.isDouble()) {
            fault(key, value, QStringLiteral("is not a number"));
            return false;
        }
        const double v = value.toDouble();
        if (!std::isfinite(v)) {
            fault(key, value, QStringLiteral("is not a finite number"));
            return false;
        }
        if (v < 0) {
            fault(key, value, QStringLiteral("is negative"));
            return false;
        }
        target = v;
        return true;
    }

    void readNumber(const QString &key, double &target)
    {
        if (present(key))
            number(key, target);
    }

    void readInt(const QString &key, int &target, int min, int max)
    {
        if (!present(key))
            return;
        const QJsonValue value = object.value(key);
        int v = 0;
        if (!wholeNumber(key, value, v, min, max))
            return;
        target = v;
    }

    void readIntList(const QString &key, QList<int> &target)
    {
        if (!present(key))
            return;
        const QJsonValue value = object.value(key);
        if (!value.isArray())
            return fault(key, value, QStringLiteral("is not a list"));
        QList<int> list;
        const QJsonArray array = value.toArray();
        for (int i = 0; i < array.size(); ++i) {
            int v = 0;
            if (!wholeNumber(entryName(key, i), array.at(i), v, 0, INT_MAX))
                return;
            list.append(v);
        }
        target = list;
    }

    void readStringList(const QString &key, QStringList &target)
    {
        if (!present(key))
            return;
        const QJsonValue value = object.value(key);
        if (!value.isArray())
            return fault(key, value, QStringLiteral("is not a list"));
        QStringList list;
        const QJsonArray array = value.toArray();
        for (int i = 0; i < array.size(); ++i) {
            if (!array.at(i).isString())
                return fault(entryName(key, i), array.at(i), QStringLiteral("is not a text"));
            list.append(array.at(i).toString());
        }
        target = list;
    }

    void readColor(const QString &key, QColor &target)
    {
        if (!present(key))
            return;
        const QJsonValue value = object.value(key);
        // An empty text names no colour: nothing loaded, as when absent.
        if (value.isString() && value.toString().isEmpty())
            return;
        QColor color;
        if (!colorValue(key, value, color))
            return;
        target = color;
    }

    void readColorList(const QString &key, QList<QColor> &target)
    {
        if (!present(key))
            return;
        const QJsonValue value = object.value(key);
        if (!value.isArray())
            return fault(key, value, QStringLiteral("is not a list"));
        QList<QColor> list;
        const QJsonArray array = value.toArray();
        for (int i = 0; i < array.size(); ++i) {
            QColor color;
            if (!colorValue(entryName(key, i), array.at(i), color))
                return;
            list.append(color);
        }
        target = list;
    }

    // Width and height make one size: both or none.
    void readSize(const QString &widthKey, const QString &heightKey, QSizeF &target)
    {
        const bool hasWidth = present(widthKey);
        const bool hasHeight = present(heightKey);
        if (!hasWidth && !hasHeight)
            return;
        double width = 0;
        double height = 0;
        bool ok = true;
        if (hasWidth)
            ok = number(widthKey, width) && ok;
        else
            missing(widthKey, heightKey);
        if (hasHeight)
            ok = number(heightKey, height) && ok;
        else
            missing(heightKey, widthKey);
        if (ok && hasWidth && hasHeight)
            target = QSizeF(width, height);
    }

private:
    const QJsonObject object;

    static QString entryName(const QString &key, int index)
    {
        return QStringLiteral("%1[%2]").arg(key).arg(index);
    }

    void fault(const QString &name, const QJsonValue &value, const QString &what)
    {
        faults.append(QStringLiteral("%1 %2 %3").arg(name, shortText(value), what));
    }

    void missing(const QString &name, const QString &other)
    {
        faults.append(QStringLiteral("%1 is missing beside %2").arg(name, other));
    }

    bool wholeNumber(const QString &name, const QJsonValue &value, int &target, int min, int max)
    {
        if (!value.isDouble()) {
            fault(name, value, QStringLiteral("is not a number"));
            return false;
        }
        const double v = value.toDouble();
        if (!std::isfinite(v) || v != std::floor(v)) {
            fault(name, value, QStringLiteral("is not a whole number"));
            return false;
        }
        if (v < min || v > max) {
            if (min == 0 && v < 0)
                fault(name, value, QStringLiteral("is negative"));
            else if (max == INT_MAX && v > max)
                fault(name, value, QStringLiteral("is too large"));
            else
                fault(name, value, QStringLiteral("is outside %1 to %2").arg(min).arg(max));
            return false;
        }
        target = int(v);
        return true;
    }

    bool colorValue(const QString &name, const QJsonValue &value, QColor &target)
    {
        if (!value.isString()) {
            fault(name, value, QStringLiteral("is not a colour text"));
            return false;
        }
        const QColor color(value.toString());
        if (!color.isValid()) {
            fault(name, value, QStringLiteral("is not a colour"));
            return false;
        }
        target = color;
        return true;
    }
};

} // namespace

bool KVSupplyState::operator==(const KVSupplyState &other) const
{
    return fileRead == other.fileRead && sku == other.sku && custom == other.custom
           && size == other.size && materialType == other.materialType
           && ribbonSkus == other.ribbonSkus && ribbons == other.ribbons
           && ribbonMask == other.ribbonMask && palette == other.palette
           && stripeWidth == other.stripeWidth && stripeColor == other.stripeColor
           && maxPrintSpeed == other.maxPrintSpeed && colorHeats == other.colorHeats
           && lidOpen == other.lidOpen && orientation == other.orientation;
}

SupplyFileReading readSupplyBytes(const QByteArray &bytes)
{
    SupplyFileReading result;
    if (bytes.size() > maxSupplyFileSize) {
        result.faults.append(QStringLiteral("is too large"));
        return result;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        result.faults.append(QStringLiteral("is not JSON (%1 at offset %2)")
                                 .arg(error.errorString())
                                 .arg(error.offset));
        return result;
    }
    if (!document.isObject()) {
        result.faults.append(QStringLiteral("does not hold a JSON object"));
        return result;
    }

    KVSupplyState &state = result.state;
    state.fileRead = true;
    MemberReader reader(document.object());
    reader.readString(QStringLiteral("sku"), state.sku);
    reader.readBool(QStringLiteral("custom"), state.custom);
    reader.readSize(QStringLiteral("width"), QStringLiteral("height"), state.size);
    reader.readInt(QStringLiteral("materialType"), state.materialType, 0, INT_MAX);
    reader.readStringList(QStringLiteral("ribbonSkus"), state.ribbonSkus);
    reader.readStringList(QStringLiteral("ribbons"), state.ribbons);
    reader.readInt(QStringLiteral("ribbonMask"), state.ribbonMask, 0, INT_MAX);
    reader.readColorList(QStringLiteral("palette"), state.palette);
    reader.readNumber(QStringLiteral("stripeWidth"), state.stripeWidth);
    reader.readColor(QStringLiteral("stripeColor"), state.stripeColor);
    reader.readInt(QStringLiteral("maxPrintSpeed"), state.maxPrintSpeed, 0, INT_MAX);
    reader.readIntList(QStringLiteral("colorHeats"), state.colorHeats);
    reader.readBool(QStringLiteral("lidOpen"), state.lidOpen);
    reader.readInt(QStringLiteral("orientation"), state.orientation, 1, 8);
    result.faults = reader.faults;
    return result;
}
