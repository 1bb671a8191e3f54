/*
 * Wraps each hit with its type and UTC time and appends it as one line of JSON to a local file.
 */
#include "analyticslibrary.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

QString AnalyticsLibrary::hitsFilePath()
{
    const QString fromEnv = qEnvironmentVariable("KV_ANALYTICS_FILE");
    // A variable set but empty counts as unset.
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Korvatek/analytics/hits.jsonl");
}

void AnalyticsLibrary::sendAnalyticHit(AnalyticHitType type, QJsonObject payload)
{
    QJsonObject hit;
    // Stored as a number: renumbering the enum changes what lines already written mean.
    hit.insert(QStringLiteral("type"), int(type));
    hit.insert(QStringLiteral("time"),
               QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    hit.insert(QStringLiteral("payload"), payload);
    // Compact output contains no line breaks, so the added one alone separates records.
    const QByteArray line = QJsonDocument(hit).toJson(QJsonDocument::Compact) + '\n';

    const QString path = hitsFilePath();
    // Opening for append creates a missing file, but not its directories.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // One small append per hit: the line goes out in a single write, so
    // concurrent writers never interleave inside a line.
    QFile file(path);
    // On failure the hit is dropped and the caller is not told.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(line);
}
