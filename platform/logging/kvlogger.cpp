/*
 * Builds one log record per message and passes it to a list of receivers. A CuteMessageLogger
 * fills in time, level and place when it is constructed, gathers the streamed text in its buffer
 * and hands the finished record to Logger::write() from its destructor. The process-wide Logger
 * starts with no receivers, so records go nowhere until setupLogger() has run; that call also
 * picks the log file and makes its folder. The receiver list and its ids are guarded by the
 * logger's mutex.
 */
#include "kvlogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>

#include <cstdio>

QString Logger::levelName(int level)
{
    static const char *const names[] = {"Trace", "Debug", "Info", "Warning", "Error", "Fatal"};
    // Checked before the table is indexed, so a level of 7 gives "Level7" instead of a read past
    // the end.
    if (level < 0 || level > Fatal)
        return QStringLiteral("Level%1").arg(level);
    return QString::fromLatin1(names[level]);
}

QString Logger::formatRecord(const LogRecord &record)
{
    // One arg() call with all the values fills the markers in a single pass, so a message that
    // itself holds text such as "%1" is kept as it is.
    return QStringLiteral("%1 %2 %3:%4 %5 - %6")
        .arg(record.time.toString(Qt::ISODateWithMs), levelName(record.level), record.file,
             QString::number(record.line), record.function, record.message);
}

int Logger::addReceiver(Receiver receiver)
{
    QMutexLocker lock(&mutex);
    const int id = nextId++;
    receivers.append(qMakePair(id, std::move(receiver)));
    return id;
}

void Logger::removeReceiver(int id)
{
    QMutexLocker lock(&mutex);
    for (int i = 0; i < receivers.size(); ++i) {
        if (receivers.at(i).first == id) {
            receivers.remove(i);
            return;
        }
    }
}

void Logger::write(const LogRecord &record)
{
    // Receivers are called from a copy with the mutex released: QMutex is not recursive by
    // default, so a receiver that logs or removes itself would otherwise deadlock. In return, one
    // removed by another thread meanwhile may still get this record.
    QVector<QPair<int, Receiver>> current;
    {
        QMutexLocker lock(&mutex);
        current = receivers;
    }
    for (const auto &entry : current)
        entry.second(record);
}

Logger *loggerInstance()
{
    static Logger logger;
    return &logger;
}

namespace {

QString chosenLogFile;

QString defaultLogFile()
{
    const QString fromEnv = qEnvironmentVariable("KV_LOG_FILE");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Korvatek/logs/quirepane.log");
}

void appendLine(const QString &path, const QByteArray &line)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line);
}

} // namespace

QString logFilePath()
{
    return chosenLogFile;
}

void setupLogger()
{
    static bool done = false;
    if (done)
        return;
    done = true;

    chosenLogFile = defaultLogFile();
    QDir().mkpath(QFileInfo(chosenLogFile).absolutePath());
    const QString path = chosenLogFile;
    loggerInstance()->addReceiver([path](const LogRecord &record) {
        const QByteArray line = Logger::formatRecord(record).toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        appendLine(path, line);
    });
}

CuteMessageLogger::CuteMessageLogger(Logger *logger, Logger::LogLevel level, const char *file,
                                     int line, const char *function)
    : logger(logger)
{
    record.time = QDateTime::currentDateTimeUtc();
    record.level = level;
    record.file = QString::fromUtf8(file);
    record.line = line;
    record.function = QString::fromUtf8(function);
}

CuteMessageLogger::~CuteMessageLogger()
{
    if (!logger)
        return;
    // QDebug puts a blank after every streamed item; writing into a string
    // it keeps the last one, which qDebug() itself drops. Drop it here too.
    if (buffer.endsWith(QLatin1Char(' ')))
        buffer.chop(1);
    record.message = buffer;
    logger->write(record);
}

QDebug CuteMessageLogger::write()
{
    return QDebug(&buffer);
}
