/*
 * Turns a streamed message into one line of log text and hands it to the attached receivers. A
 * CuteMessageLogger fills in the record's fields when it is made, collects the text in its buffer
 * and passes the record to Logger::write() when it is destroyed; write() escapes the texts and
 * calls the receivers in the writing thread. setupLogger() attaches the receiver that writes to
 * stderr and to the log file. The logger's mutex guards the receiver list and the id counter.
 */
#include "kvlogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>

QString Logger::levelName(int level)
{
    static const char *const names[] = {"Trace", "Debug", "Info", "Warning", "Error", "Fatal"};
    // A level outside the enum is printed by its number: 7 gives "Level7". The names are indexed
    // by level, so they must stay in the order of LogLevel.
    if (level < 0 || level > Fatal)
        return QStringLiteral("Level%1").arg(level);
    return QString::fromLatin1(names[level]);
}

QString Logger::formatRecord(const LogRecord &record)
{
    // One arg() call fills all places in a single pass, so a "%1" inside a message stays as
    // written; chained calls would replace it.
    return QStringLiteral("%1 %2 %3:%4 %5 - %6")
        .arg(record.time.toString(Qt::ISODateWithMs), levelName(record.level), record.file,
             QString::number(record.line), record.function, record.message);
}

QString Logger::truncationMarker(int cut)
{
    return QStringLiteral(" [... %1 more characters]").arg(cut);
}

namespace {

bool isControl(ushort c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

void appendEscaped(QString &out, QChar character)
{
    const ushort c = character.unicode();
    if (!isControl(c))
        out.append(character);
    else if (c == '\n')
        out.append(QLatin1String("\\n"));
    else if (c == '\r')
        out.append(QLatin1String("\\r"));
    else if (c == '\t')
        out.append(QLatin1String("\\t"));
    else if (c <= 0xff)
        out.append(QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0')));
    else
        out.append(QStringLiteral("\\u%1").arg(c, 4, 16, QLatin1Char('0')));
}

bool hasControl(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return isControl(c.unicode()); });
}

} // namespace

QString Logger::escapeControls(const QString &text)
{
    if (!hasControl(text))
        return text;
    QString escaped;
    escaped.reserve(text.size() + 16);
    for (const QChar c : text)
        appendEscaped(escaped, c);
    return escaped;
}

QString Logger::safeMessage(const QString &message)
{
    if (message.size() <= maxMessageLength && !hasControl(message))
        return message;
    QString safe;
    safe.reserve(qMin(message.size(), maxMessageLength) + 32);
    // taken counts characters of message, while the limit applies to the escaped text: of 4096
    // line feeds, 2048 fill the 4096 places and the marker reports 2048 more.
    int taken = 0;
    for (; taken < message.size(); ++taken) {
        const int before = safe.size();
        appendEscaped(safe, message.at(taken));
        if (safe.size() > maxMessageLength) {
            // An escape that does not fit is taken back whole, so the text never ends inside one.
            safe.truncate(before);
            break;
        }
    }
    if (taken == message.size())
        return safe;
    // Never end on the first half of a surrogate pair.
    if (taken > 0 && message.at(taken - 1).isHighSurrogate()) {
        // A surrogate is not escaped, so one character here is one character of message.
        safe.chop(1);
        --taken;
    }
    return safe + truncationMarker(message.size() - taken);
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

void Logger::write(const LogRecord &given)
{
    LogRecord record = given;
    record.file = escapeControls(record.file);
    record.function = escapeControls(record.function);
    record.message = safeMessage(record.message);

    QVector<QPair<int, Receiver>> current;
    {
        // The list is copied under the lock and the receivers run without it, so a receiver may
        // add or remove receivers without a deadlock. One removed meanwhile may still get this
        // record.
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
    // Opened anew for each line, so a log file that was removed is made again. When it cannot be
    // opened the line is dropped here.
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
    // Opening a file for appending creates the file but not its directories.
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
    // The time is that of the start of the message, before its items are streamed.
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
    // The QDebug writes straight into buffer, so it must not outlive this object. Within one full
    // expression it is destroyed first, being the later temporary.
    return QDebug(&buffer);
}
