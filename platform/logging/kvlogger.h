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

    // The longest message a record keeps, in characters after escaping; a
    // longer one is cut there and ends with truncationMarker().
    static constexpr int maxMessageLength = 4096;
    // " [... N more characters]" for N characters cut off.
    static QString truncationMarker(int cut);
    // text with every control character written out, so that one record
    // stays one line whatever it quotes: LF, CR and tab as \n, \r and \t,
    // the other C0 characters, DEL and the C1 characters as \xNN, and the
    // Unicode line and paragraph separators as \u2028 and \u2029.
    static QString escapeControls(const QString &text);
    // escapeControls(), then cut to maxMessageLength.
    static QString safeMessage(const QString &message);

    // Returns an id for removeReceiver.
    int addReceiver(Receiver receiver);
    void removeReceiver(int id);

    // Hands the record to every receiver with its message made safe
    // (safeMessage()) and control characters escaped in its file and
    // function texts: no receiver ever sees a raw line break.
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
