#pragma once

#include "documents/imaging/TIFFConversion.h"
#include "tests/client/e2e/MarkedPages.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

// The same-named round: four prints at once, two of one title through the fax printer's queue and
// two same-named files of two folders through the pipe's PrintFile, each asking to go at once to a
// number of its own; a few rounds 1.5 s apart. Every document's pages are marked with its number in
// the round, so each fax shows whose pages it carries.
class TSameNamedRound
{
public:
    static constexpr int Documents = 4;

    explicit TSameNamedRound(qvtest::Sandbox &sandbox)
        : m_documents{{sandbox.path("sameA.pdf"), false, 1},
                      {sandbox.path("sameE.pdf"), false, 5},
                      {sandbox.path("d1/same.pdf"), true, 3},
                      {sandbox.path("d2/same.pdf"), true, 4}}
    {
        // Numbers of this run: jobs other runs left in the user's real capture folders are not its
        // own, and an earlier round of the same test, whose mails the peer still holds, is not either.
        static QList<int> drawn;
        int run = 0;
        do
            run = QRandomGenerator::global()->bounded(100, 999);
        while (drawn.contains(run));
        drawn << run;
        for (int d = 0; d < Documents; ++d)
            m_numbers << QStringLiteral("031%1%2").arg(run).arg(d + 1, 2, 10, QChar('0'));
    }

    bool WriteDocuments() const
    {
        for (int d = 0; d < Documents; ++d) {
            QDir().mkpath(QFileInfo(m_documents[d].file).path());
            if (!MarkedPages::writeMarkedPdf(m_documents[d].file, QStringLiteral("@@fn %1@@ @@ss@@").arg(m_numbers[d]),
                                             d, m_documents[d].pages))
                return false;
        }
        return true;
    }

    // Starts every print of every round; `sendPrefix` are the sender's first arguments.
    void Start(int rounds, const QString &sender, const QStringList &sendPrefix)
    {
        for (int round = 0; round < rounds; ++round) {
            if (round > 0)
                QTest::qWait(1500);
            for (const TDocument &document : m_documents) {
                auto &start = m_starts.emplace_back(std::make_unique<QProcess>());
                if (document.pipe)
                    start->start(sender,
                                 sendPrefix + QStringList{"pipe", "PrintFile", "PrintFile_FileName=" + document.file});
                else
                    start->start("lp", {"-d", "QuorvaneClientPrinter", "-t", "same", document.file});
            }
        }
    }

    bool AllStarted() const
    {
        return std::all_of(m_starts.begin(), m_starts.end(),
                           [](const auto &p) { return p->state() == QProcess::NotRunning; });
    }
    // The error output of every print that did not end well.
    QStringList FailedStarts() const
    {
        QStringList failed;
        for (const auto &start : m_starts)
            if (start->exitCode() != 0)
                failed << start->program() + ": " + QString::fromLocal8Bit(start->readAllStandardError());
        return failed;
    }

    // The document a fax number belongs to, -1 for none of this round.
    int DocumentOf(const QString &number) const { return int(m_numbers.indexOf(number)); }
    const QStringList &Numbers() const { return m_numbers; }

    // The marks of the fax's pages, and those of the document's own pages.
    static QList<QPair<int, int>> MarksOf(const QString &tiff)
    {
        QList<QPair<int, int>> marks;
        for (int page = 1; page <= TTIFFConversion::GetTIFFPageCount(tiff); ++page)
            marks << MarkedPages::pageMark(TTIFFConversion::GetFaxTIFFAsBitmap(tiff, page));
        return marks;
    }
    QList<QPair<int, int>> OwnMarks(int document) const
    {
        QList<QPair<int, int>> own;
        for (int page = 0; page < m_documents[document].pages; ++page)
            own << QPair<int, int>{document, page};
        return own;
    }

private:
    struct TDocument
    {
        QString file;
        bool pipe; // else printed through the queue, titled "same"
        int pages;
    };
    std::vector<TDocument> m_documents;
    QStringList m_numbers;
    std::vector<std::unique_ptr<QProcess>> m_starts;
};
