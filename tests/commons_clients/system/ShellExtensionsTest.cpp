#include "commons_clients/system/ShellExtensions.h"
#include "commons_clients/system/MimeAppsList.h"
#include "platform/system/ProcessRunner.h"
#include "tests/common/PrivateDesktop.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

const QString kSender = QStringLiteral("/usr/bin/quorvane-send");
const QStringList kAskedTypes{"application/pdf", "text/plain", "image/jpeg", "text/html"};

// Every file the extensions write holds the sender as one argument, and nothing is written for a
// path an entry cannot hold.
TEST(ShellExtensionsTest, ActionsAndEntryHoldTheSenderAsOneArgument)
{
    qvtest::Sandbox sandbox;
    const struct
    {
        QString program;
        bool written;
        QString exec;
    } cases[] = {
        {kSender, true, R"("/usr/bin/quorvane-send" message WM_QUORVANE_CONTEXT_ADD_ATACH --data %)"},
        {"/opt/My Fax/100%/quorvane-send", true,
         R"("/opt/My Fax/100%%/quorvane-send" message WM_QUORVANE_CONTEXT_ADD_ATACH --data %)"},
        {"bin/quorvane-send", false, {}},
        {"/opt/q/quorvane-send\nX-Evil=1", false, {}},
    };
    const QString nemo = ShellExtensions::SendAsFaxActionFileNames().at(1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        for (const QString &file :
             ShellExtensions::SendAsFaxActionFileNames() + QStringList{ShellExtensions::OpenWithEntryFileName()})
            QFile::remove(file);
        EXPECT_EQ(ShellExtensions::SetSendAsFax(true, c.program, {"application/pdf", "text/plain"}), c.written);
        EXPECT_EQ(ShellExtensions::SetOpenWith(true, c.program, {"application/pdf"},
                                               [](const QString &) { return QString(); }),
                  c.written);
        for (const QString &file :
             ShellExtensions::SendAsFaxActionFileNames() + QStringList{ShellExtensions::OpenWithEntryFileName()}) {
            // Nemo has no escape for a percent sign: that path gets no Nemo action
            const bool expected = c.written && !(file == nemo && c.program.contains('%'));
            ASSERT_EQ(QFileInfo::exists(file), expected) << file.toStdString();
            if (!expected)
                continue;
            const QString text = QString::fromUtf8(qvtest::readFile(file));
            EXPECT_TRUE(text.contains("\nExec=" + c.exec)) << text.toStdString();
            EXPECT_TRUE(text.contains("application/pdf;text/plain;") ||
                        file == ShellExtensions::OpenWithEntryFileName())
                << text.toStdString();
        }
        if (!c.written)
            continue;
        const TProcessResult check =
            TProcessRunner::Run("desktop-file-validate", {ShellExtensions::OpenWithEntryFileName()}, 30000);
        EXPECT_TRUE(check.ok() && check.standardOutput.trimmed().isEmpty())
            << check.standardOutput.constData() << check.standardError.constData();
        // Dolphin takes service menus of the user's folder only when they may be run
        EXPECT_TRUE(QFileInfo(ShellExtensions::SendAsFaxActionFileNames().at(2)).isExecutable());
    }

    EXPECT_TRUE(ShellExtensions::SetSendAsFax(false, kSender, {}));
    EXPECT_TRUE(ShellExtensions::SetOpenWith(false, "bin/relative-is-fine-for-removing", {}));
    for (const QString &file :
         ShellExtensions::SendAsFaxActionFileNames() + QStringList{ShellExtensions::OpenWithEntryFileName()})
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
}

TEST(ShellExtensionsTest, MimeAppsListChangesOnlyTheLinesAskedFor)
{
    const QString user = "# mine\n[Default Applications]\ntext/plain=vim.desktop\n\n[Added Associations]\n"
                         "application/pdf=a.desktop;q.desktop;b.desktop;\nimage/png=q.desktop;\n";
    const struct
    {
        const char *name;
        QString result, expected;
    } cases[] = {
        {"a type's list", MimeAppsList::WithIds(user, "Added Associations", "application/pdf", {"a.desktop"}),
         "# mine\n[Default Applications]\ntext/plain=vim.desktop\n\n[Added Associations]\n"
         "application/pdf=a.desktop;\nimage/png=q.desktop;\n"},
        {"a new type at the group's end",
         MimeAppsList::WithIds(user, "Default Applications", "image/png", {"x.desktop"}),
         "# mine\n[Default Applications]\ntext/plain=vim.desktop\nimage/png=x.desktop;\n\n[Added Associations]\n"
         "application/pdf=a.desktop;q.desktop;b.desktop;\nimage/png=q.desktop;\n"},
        {"a new group", MimeAppsList::WithIds("", "Added Associations", "text/plain", {"v.desktop", "q.desktop"}),
         "[Added Associations]\ntext/plain=v.desktop;q.desktop;\n"},
        {"an id taken out everywhere", MimeAppsList::WithoutId(user, "q.desktop"),
         "# mine\n[Default Applications]\ntext/plain=vim.desktop\n\n[Added Associations]\n"
         "application/pdf=a.desktop;b.desktop;\n"},
        {"an unknown id", MimeAppsList::WithoutId(user, "z.desktop"), user},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.result, c.expected) << c.name;
    EXPECT_EQ(MimeAppsList::Ids(user, "Added Associations", "application/pdf"),
              (QStringList{"a.desktop", "q.desktop", "b.desktop"}));
    EXPECT_TRUE(MimeAppsList::Ids(user, "Default Applications", "application/pdf").isEmpty());
}

// The extensions never change what a double click opens, with or without a program for the
// type; "Open with" lists the client after the program that opens the type.
TEST(ShellExtensionsTest, WhatOpensEveryTypeStaysAsItWas)
{
    // a program that exists: the desktop lists no entry whose program is missing
    const QString sender = QStringLiteral("/bin/echo");
    for (const bool pdfProgram : {true, false}) {
        SCOPED_TRACE(pdfProgram ? "with a PDF program" : "without");
        qvtest::Sandbox sandbox;
        qvtest::PrivateDesktop desktop(sandbox);
        if (pdfProgram) {
            ASSERT_TRUE(
                desktop.Install("reader.desktop", "/bin/true %f", {"application/pdf", "text/plain", "image/jpeg"}));
        }
        const QStringList before = qvtest::PrivateDesktop::Defaults(kAskedTypes);
        if (pdfProgram) {
            ASSERT_TRUE(before.first().endsWith("xdg-mime reader.desktop, gio reader.desktop"))
                << before.first().toStdString();
        }

        ASSERT_TRUE(ShellExtensions::SetSendAsFax(true, sender, kAskedTypes));
        ASSERT_TRUE(ShellExtensions::SetOpenWith(true, sender, kAskedTypes));
        EXPECT_EQ(qvtest::PrivateDesktop::Defaults(kAskedTypes), before);
        EXPECT_EQ(qvtest::PrivateDesktop::GioListing("application/pdf").contains("quorvane-client-fax.desktop"),
                  pdfProgram);
        // saved again: still as it was
        ASSERT_TRUE(ShellExtensions::SetOpenWith(true, sender, kAskedTypes));
        EXPECT_EQ(qvtest::PrivateDesktop::Defaults(kAskedTypes), before);

        // switched off: the user's lists name the client no more
        ASSERT_TRUE(ShellExtensions::SetOpenWith(false, sender, {}));
        EXPECT_FALSE(qvtest::readFile(ShellExtensions::MimeAppsFileName()).contains("quorvane"));
        EXPECT_EQ(qvtest::PrivateDesktop::Defaults(kAskedTypes), before);
    }
}

// What earlier versions wrote made the client the program for its types; the next start takes
// it away, also where the desktop had stored it as the user's choice.
TEST(ShellExtensionsTest, EarlierEntriesThatTookTypesOverAreRemoved)
{
    qvtest::Sandbox sandbox;
    qvtest::PrivateDesktop desktop(sandbox);
    ASSERT_TRUE(desktop.Install("reader.desktop", "/bin/true %f", {"application/pdf"}));
    const QStringList before = qvtest::PrivateDesktop::Defaults(kAskedTypes);
    const QString applications = sandbox.path("data/applications/");
    QDir().mkpath(applications);
    const QString types = "MimeType=application/pdf;text/plain;image/jpeg;text/html;\n";
    ASSERT_TRUE(qvtest::writeFile(
        applications + "quorvane-send-as-fax.desktop",
        ("[Desktop Entry]\nType=Application\nName=Send as fax\nExec=/bin/true %f\n" + types).toUtf8()));
    ASSERT_TRUE(qvtest::writeFile(applications + "quorvane-client-open-with.desktop",
                                  ("[Desktop Entry]\nType=Application\nName=Q\nExec=/bin/true %f\n" + types).toUtf8()));
    ASSERT_TRUE(qvtest::writeFile(applications + "other.desktop",
                                  "[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\n"
                                  "MimeType=application/x-other;\n"));
    ASSERT_TRUE(TProcessRunner::Run("update-desktop-database", {applications}, 30000).ok());
    ASSERT_TRUE(qvtest::writeFile(ShellExtensions::MimeAppsFileName(),
                                  "[Default Applications]\ntext/html=quorvane-send-as-fax.desktop\n"
                                  "image/png=viewer.desktop\n"));
    ASSERT_NE(qvtest::PrivateDesktop::Defaults(kAskedTypes), before) << "the earlier entries took the types";

    ShellExtensions::RemoveEarlierEntries();
    EXPECT_EQ(qvtest::PrivateDesktop::Defaults(kAskedTypes), before);
    EXPECT_EQ(qvtest::readFile(ShellExtensions::MimeAppsFileName()),
              "[Default Applications]\nimage/png=viewer.desktop\n");
    EXPECT_TRUE(qvtest::readFile(applications + "mimeinfo.cache").contains("application/x-other=other.desktop;"));
    EXPECT_TRUE(QFileInfo::exists(applications + "other.desktop"));
}

} // namespace
