#ifndef KVLOGGER_H
#define KVLOGGER_H

// Device logging: one logger per process, records written through a
// CuteMessageLogger that streams its message like QDebug and hands one
// record to every attached receiver when it goes out of scope.

#include <QDateTime>
#include <QDebug>
#include <QMutex>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

#if defined(KVLOGGING_LIBRARY)
#define KVLOGGING_EXPORT Q_DECL_EXPORT
#else
#define KVLOGGING_EXPORT Q_DECL_IMPORT
#endif

struct KVLOGGING_EXPORT LogRecord
{
    QDateTime time;      // UTC
    int level = 0;       // Logger::LogLevel
    QString file;        // source file name as given by the writer
    int line = 0;
    QString function;    // full function text
    QString message;
};

class KVLOGGING_EXPORT Logger
{
public:
    enum LogLevel { Trace = 0, Debug = 1, Info = 2, Warning = 3, Error = 4, Fatal = 5 };

    using Receiver = std::function<void(const LogRecord &)>;

    static QString levelName(int level);
    // "time level file:line function - message", no line feed.
    static QString formatRecord(const LogRecord &record);

    // Returns an id for removeReceiver.
    int addReceiver(Receiver receiver);
    void removeReceiver(int id);

    void write(const LogRecord &record);

private:
    QMutex mutex;
    QVector<QPair<int, Receiver>> receivers;
    int nextId = 1;
};

// The process-wide logger instance.
KVLOGGING_EXPORT Logger *loggerInstance();

// Sends records to stderr and appends them to the log file: the path in
// KV_LOG_FILE, else Korvatek/logs/quirepane.log under the generic data
// location. Calling it again does not add the receivers twice.
KVLOGGING_EXPORT void setupLogger();

// The log file setupLogger chose (empty before it ran).
KVLOGGING_EXPORT QString logFilePath();

class KVLOGGING_EXPORT CuteMessageLogger
{
public:
    CuteMessageLogger(Logger *logger, Logger::LogLevel level, const char *file, int line,
                      const char *function);
    ~CuteMessageLogger();

    CuteMessageLogger(const CuteMessageLogger &) = delete;
    CuteMessageLogger &operator=(const CuteMessageLogger &) = delete;

    // Stream the message into the returned QDebug; the record is written
    // when this object is destroyed (the end of the full expression).
    QDebug write();

private:
    Logger *logger;
    LogRecord record;
    QString buffer;
};

#endif // KVLOGGER_H
