#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

#include <sys/types.h>

// One Ghostscript kept running to draw the PDFs of one folder one after the other, each into a
// PNM file of its own in that folder: its start-up, most of its cost for a short document, is paid
// once. It runs with -dSAFER and may read and write only that folder (its temporary folder is a
// private one inside it). A record that fails ends the process; the next one starts a new one.
class TGhostscriptConfinement;

class TGhostscriptSession
{
public:
    // `drawingArguments`: the device and page options of every drawing (no output file, no input).
    TGhostscriptSession(const QString &folder, QStringList drawingArguments);
    ~TGhostscriptSession();
    TGhostscriptSession(const TGhostscriptSession &) = delete;
    TGhostscriptSession &operator=(const TGhostscriptSession &) = delete;

    QString Folder() const { return m_folder; }
    // Whether `file` may be drawn here: a PDF file lying directly in the folder.
    bool Takes(const QString &file) const;
    // Draws `pdf` into `pnm` (a new name in the folder), complete when it returns true. False with
    // `error` set when the drawing failed, took past `deadline`, grew past TDrawingLimits
    // (`pastLimit` then reads true) or `stopAsked` read true.
    bool Draw(const QString &pdf, const QString &pnm, const QDeadlineTimer &deadline, QString &error,
              const std::atomic<bool> *stopAsked = nullptr, bool *pastLimit = nullptr);
    // The process id while one runs (tests end it to see the next drawing recover).
    pid_t ProcessId() const { return m_pid; }

private:
    bool start(QString &error);
    void stop();
    // Reads Ghostscript's messages until the line `marker` or another ending; false on a failure.
    bool awaitMarker(const QByteArray &done, const QByteArray &failed, const QString &pnm,
                     const QDeadlineTimer &deadline, QString &error, const std::atomic<bool> *stopAsked,
                     bool *pastLimit);

    QString m_folder;
    QStringList m_arguments;
    std::mutex m_mutex;
    pid_t m_pid = -1;
    int m_commands = -1; // Ghostscript's standard input
    int m_messages = -1; // its standard output and error
    QByteArray m_pending;
    quint64 m_records = 0;
    QByteArray m_nonce;
    std::unique_ptr<TGhostscriptConfinement> m_confinement; // while a process runs
};
