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
        EXPECT_EQ(ShellExtensions::SetOpenWith(true, c.program, {"application/pdf"}), c.written);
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
// type: "Open with" lists the client only for types with a default of their own, so a program
// installed later gets the types it would get without the client. Switched off, the user's list is
// the very text it was.
TEST(ShellExtensionsTest, WhatOpensEveryTypeStaysAsItWas)
{
    // a program that exists: the desktop lists no entry whose program is missing
    const QString sender = QStringLiteral("/bin/echo");
    const QStringList types = kAskedTypes + QStringList{"application/rtf"};
    const struct
    {
        const char *name;
        bool reader;
        QByteArray systemList; // the machine's defaults
        QByteArray userList;   // empty: the user has none
        QStringList listed;    // the types whose "Open with" names the client
    } cases[] = {
        {"no program at all", false, {}, {}, {}},
        {"programs without defaults", true, {}, {}, {}},
        {"a default of the machine's",
         true,
         "[Default Applications]\napplication/pdf=reader.desktop\n",
         {},
         {"application/pdf"}},
        {"the user's defaults and lists in a hand-written form",
         true,
         {},
         "# mine\n[Default Applications]\ntext/plain=reader.desktop\nimage/png=gone.desktop\n"
         "text/html=gone.desktop\n\n[Added Associations]\ntext/plain = reader.desktop\nimage/jpeg=reader.desktop",
         {"text/plain"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::Sandbox sandbox;
        qvtest::PrivateDesktop desktop(sandbox);
        if (c.reader) {
            ASSERT_TRUE(desktop.Install("reader.desktop", "/bin/true %f",
                                        {"application/pdf", "text/plain", "image/jpeg", "text/html"}));
        } else {
            ASSERT_TRUE(TProcessRunner::Run("update-desktop-database", {desktop.applications()}, 30000).ok());
        }
        if (!c.systemList.isEmpty()) {
            ASSERT_TRUE(qvtest::writeFile(desktop.applications() + "/mimeapps.list", c.systemList));
        }
        const QString list = ShellExtensions::MimeAppsFileName();
        if (!c.userList.isEmpty()) {
            ASSERT_TRUE(qvtest::writeFile(list, c.userList));
        }
        const QStringList before = qvtest::PrivateDesktop::Defaults(types);

        ASSERT_TRUE(ShellExtensions::SetSendAsFax(true, sender, types));
        ASSERT_TRUE(ShellExtensions::SetOpenWith(true, sender, types));
        const QByteArray ticked = qvtest::readFile(list);
        // saved again: the same
        ASSERT_TRUE(ShellExtensions::SetOpenWith(true, sender, types));
        EXPECT_EQ(qvtest::readFile(list), ticked);
        EXPECT_EQ(qvtest::PrivateDesktop::Defaults(types), before);
        for (const QString &type : types) {
            // the type's own list; "Open with" also shows those of its parent types
            const QString listing = qvtest::PrivateDesktop::GioListing(type);
            const qsizetype own = listing.indexOf("Recommended applications:");
            EXPECT_EQ(own >= 0 && listing.mid(own).contains("quorvane-client-fax.desktop"), c.listed.contains(type))
                << type.toStdString() << listing.toStdString();
        }

        // a program installed later for every type gets what it would get without the client
        ASSERT_TRUE(desktop.Install("later.desktop", "/bin/true %f", types));
        const QStringList withClient = qvtest::PrivateDesktop::Defaults(types);
        ASSERT_TRUE(ShellExtensions::SetOpenWith(false, sender, {}));
        EXPECT_EQ(qvtest::PrivateDesktop::Defaults(types), withClient);
        EXPECT_EQ(QFileInfo::exists(list), !c.userList.isEmpty());
        EXPECT_EQ(qvtest::readFile(list), c.userList);
    }
}

// What the user or another program writes into the list after the client was added stays when the
// client is taken out again; only the client's id goes.
TEST(ShellExtensionsTest, SwitchingOpenWithOffKeepsWhatOthersWroteMeanwhile)
{
    qvtest::Sandbox sandbox;
    qvtest::PrivateDesktop desktop(sandbox);
    ASSERT_TRUE(desktop.Install("reader.desktop", "/bin/true %f", {"application/pdf", "text/plain"}));
    const QString list = ShellExtensions::MimeAppsFileName();
    ASSERT_TRUE(qvtest::writeFile(list, "[Default Applications]\napplication/pdf=reader.desktop\n"));
    ASSERT_TRUE(ShellExtensions::SetOpenWith(true, kSender, {"application/pdf", "text/plain"}));
    // what the list held before is kept where only the user can read it
    EXPECT_EQ(QFileInfo(qEnvironmentVariable("XDG_DATA_HOME") + "/quorvane").permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser |
                  QFileDevice::WriteUser | QFileDevice::ExeUser);
    ASSERT_EQ(qvtest::readFile(list), "[Default Applications]\napplication/pdf=reader.desktop\n\n"
                                      "[Added Associations]\napplication/pdf=quorvane-client-fax.desktop;\n");
    QByteArray text = qvtest::readFile(list);
    text.replace("application/pdf=quorvane-client-fax.desktop;",
                 "application/pdf=quorvane-client-fax.desktop;other.desktop;\ntext/plain=other.desktop;");
    ASSERT_TRUE(qvtest::writeFile(list, text));
    ASSERT_TRUE(ShellExtensions::SetOpenWith(false, kSender, {}));
    EXPECT_EQ(qvtest::readFile(list),
              "[Default Applications]\napplication/pdf=reader.desktop\n\n"
              "[Added Associations]\napplication/pdf=other.desktop;\ntext/plain=other.desktop;\n");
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
