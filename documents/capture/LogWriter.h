#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>

#include <functional>

// A text log opened for every line: "dd.mm.yyyy hh:nn:ss:zzz  [TAG]  text" with CR LF, further
// lines of a text indented by 10 blanks; a day header before the first line of a day or of a new
// file; a file last written in an earlier month (year and month compared) is first moved aside to
// "<folder>yyyy-mm-<name>" (appended to when that month's file already exists). When the move
// fails, the line goes to the old file. A lock makes each line a unit across threads. The log is
// written only into a folder of this user that nobody else may write (made 0700 when missing), as
// a file of its own (0600) opened without following a link; otherwise the line is lost.
class TLogWriter
{
public:
    enum TLevel { Full = 0, Debug = 1, Info = 2, Error = 3, Plain = 4 };

    void SetFileName(const QString &fileName);
    QString FileName() const;
    void SetMinimumLevel(int level);
    int MinimumLevel() const;
    // The clock of the lines (tests set a fixed day; null restores the real clock). With a set
    // clock, the file's time is set to the line's time, so the next line sees that day.
    void SetClock(std::function<QDateTime()> clock);

    // Writes one line when `level` is at least the minimum; a file that cannot be opened loses it.
    void Write(const QString &text, int level);

    // A file name as it goes into a log line: control characters (and the backslash) escaped, so
    // that a name can never start a line of its own.
    static QString EscapeName(const QString &name);

private:
    mutable QMutex m_lock;
    QString m_fileName;
    int m_minimumLevel = 0;
    std::function<QDateTime()> m_clock;
};
