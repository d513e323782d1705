#pragma once

#include "commons_clients/records/ErrorObject.h"
#include "commons_clients/records/SharedTypes.h"
#include "platform/printing/CaptureChannel.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class QThread;

// The capture converter: prints documents through the render path, polls the user's capture block
// once a second, turns each announced TIFF into fax-size page bitmaps and raises ConvertedReady.
// Only files inside the user's spool folder are read or deleted.
class TCommonTIFFPrinterConverter : public QObject
{
    Q_OBJECT
public:
    static constexpr int PollIntervalMs = 1000;

    // `userTempFolder` empty: the user's capture folder (UserFolders::CaptureFolder()).
    explicit TCommonTIFFPrinterConverter(const QString &printerName, const QString &userTempFolder = QString(),
                                         QObject *parent = nullptr);
    ~TCommonTIFFPrinterConverter() override;

    TPrinterKind GetPrinterKind() const { return pkCommonTIFFPrinter; }
    // Starts printing the file: 1 started, -1155 no print path for its type, -1 it cannot be read.
    // A print that fails later still raises ConvertedReady, with empty lists.
    int PrintFile(const QString &fileName);
    bool SetDithering(int) { return true; }
    bool SetResolution(int) { return true; }
    bool DeInit(TErrorObject &) { return true; }
    // Processes the pair as a printed job; false when the TIFF lies outside the spool folder.
    bool SendTiffAndTagsToPrinterObject(const QString &tiffName, const QString &tagsName);

    // One poll of the block (the timer calls it; tests may too).
    void Poll();

    QString PrinterName() const { return m_printerName; }
    QString SpoolFolder() const { return m_spoolFolder; }
    bool IsInsideSpoolFolder(const QString &path) const;
    // Send quality for fitting the pages (1 fine, else normal); the setting by default.
    void SetSendQualitySource(std::function<int()> source) { m_quality = std::move(source); }
    // Chance of the day-old clean-up per job, 1 in n (1: every job).
    void SetCleanupOdds(int n) { m_cleanupOdds = n; }
    // A print in progress (tests wait for it).
    bool IsPrinting() const { return !m_printing.isNull(); }

signals:
    // The lists are valid only during the call.
    void ConvertedReady(const QStringList &bmpList, const QStringList &txtList, const QString &tifNameCaption);

private:
    void processJob(const QString &tiffName, const QString &tagsName);
    QStringList pageTexts(const QString &tagsName, const QString &tiffName, int pages) const;

    QString m_printerName;
    QString m_userTempFolder;
    QString m_spoolFolder;
    TCaptureChannel m_channel;
    QTimer m_timer;
    QStringList _bmpList;
    QStringList _txtList;
    QPointer<QThread> m_printing;
    std::function<int()> m_quality;
    int m_cleanupOdds = 20;
};
