/*
 * Prepares every GroupWise transport test: English language texts, a simulator with two accounts
 * installed as the process's GroupWise environment, and a transport already connected through it.
 * TearDown undoes this in reverse order.
 */
#pragma once

#include "commons_clients/texts/LanguageTexts.h"
#include "platform/groupwise/GroupWiseSimulator.h"
#include "platform/groupwise/GroupWiseSimulatorEnvironment.h"
#include "transports/groupwise/GroupWiseTransport.h"

#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// A GroupWise post office with one user (Anna) and her boss, installed as the GroupWise of this
// process, and a transport connected to it.
class GroupWiseTransportTest : public ::testing::Test
{
protected:
    static inline const QString kAnna = QStringLiteral("anna@example.org");
    static inline const QString kBoss = QStringLiteral("boss@example.org");

    void SetUp() override
    {
        // Loaded first, because text() and the expected error messages read the language texts.
        ASSERT_TRUE(LoadLanguage("English", qvtest::sourcePath("data/Languages")));
        sim->AddAccount("Anna Berg", kAnna);
        sim->AddAccount("The Boss", kBoss);
        // The environment has to be in place before Connect, which reaches GroupWise through it.
        TGroupWiseEnvironment::SetCurrent(std::make_shared<TGroupWiseSimulatorEnvironment>(sim));
        transport = std::make_unique<TGroupWiseTransport>();
        TErrorObject error;
        ASSERT_TRUE(transport->Connector()->Connect(error)) << error.FErrorMessage.toStdString();
    }
    void TearDown() override
    {
        // The transport is destroyed before the environment is cleared, so it never outlives the
        // GroupWise it was connected to.
        transport.reset();
        TGroupWiseEnvironment::SetCurrent(nullptr);
    }

    // Writes the bytes under the sandbox, creating parent directories first, and returns the path
    // to pass as an attachment.
    QString writeFile(const QString &relative, const QByteArray &bytes)
    {
        const QString path = sandbox.path(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(qvtest::writeFile(path, bytes));
        return path;
    }

    // A simulator message with the given subject, in the incoming box unless told otherwise.
    static TGWSimMessage message(const QString &subject, int boxType = gwbIncoming,
                                 const QList<TGWSimAttachment> &attachments = {})
    {
        TGWSimMessage result;
        result.Subject = subject;
        result.BoxType = boxType;
        result.Attachments = attachments;
        return result;
    }

    static QString text(int number) { return GetLanguageText(number); }

    qvtest::Sandbox sandbox;
    // Created with the fixture so that SetUp can add accounts; table-driven tests replace it with
    // a fresh one per case.
    std::shared_ptr<TGroupWiseSimulator> sim = TGroupWiseSimulator::Create();
    std::unique_ptr<TGroupWiseTransport> transport;
};
