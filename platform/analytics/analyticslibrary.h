#ifndef ANALYTICSLIBRARY_H
#define ANALYTICSLIBRARY_H

// Device usage analytics. Each hit is appended as one JSON line
// {"type": N, "time": "<ISO 8601 UTC>", "payload": {...}} to the hits file:
// the path in KV_ANALYTICS_FILE, else Korvatek/analytics/hits.jsonl under the
// generic data location. Sending never fails towards the caller: a hit that
// cannot be written is dropped.

#include <QJsonObject>
#include <QString>

#if defined(KVANALYTICS_LIBRARY)
#define KVANALYTICS_EXPORT Q_DECL_EXPORT
#else
#define KVANALYTICS_EXPORT Q_DECL_IMPORT
#endif

class KVANALYTICS_EXPORT AnalyticsLibrary
{
public:
    enum AnalyticHitType {
        ApplicationStartHit = 0,
        ApplicationEndHit = 1,
        DocumentSaveHit = 2,
        DocumentOpenHit = 3,
    };

    static void sendAnalyticHit(AnalyticHitType type, QJsonObject payload);

    // Where the next hit goes.
    static QString hitsFilePath();
};

#endif // ANALYTICSLIBRARY_H
