#include "commons_clients/system/ShellExtensions.h"
#include "platform/system/ProcessRunner.h"
#include "tests/common/TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

TEST(ShellExtensionsTest, EntriesHoldTheSenderAsOneArgumentAndPassTheValidator)
{
    qvtest::Sandbox sandbox;
    const struct
    {
        QString program;
        bool written;
        QString exec;
    } cases[] = {
        {"/usr/bin/quorvane-send", true, R"("/usr/bin/quorvane-send" message WM_QUORVANE_CONTEXT_ADD_ATACH --data %f)"},
        {"/opt/My Fax/100%/quorvane-send", true,
         R"("/opt/My Fax/100%%/quorvane-send" message WM_QUORVANE_CONTEXT_ADD_ATACH --data %f)"},
        {"bin/quorvane-send", false, {}},
        {"/opt/q/quorvane-send\nX-Evil=1", false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        QFile::remove(ShellExtensions::SendAsFaxEntryFileName());
        QFile::remove(ShellExtensions::OpenWithEntryFileName());
        EXPECT_EQ(ShellExtensions::SetSendAsFax(true, c.program, {"application/pdf", "text/plain"}), c.written);
        EXPECT_EQ(ShellExtensions::SetOpenWith(true, c.program, {"application/pdf"}), c.written);
        for (const QString &file :
             {ShellExtensions::SendAsFaxEntryFileName(), ShellExtensions::OpenWithEntryFileName()}) {
            ASSERT_EQ(QFileInfo::exists(file), c.written) << file.toStdString();
            if (!c.written)
                continue;
            const QString text = QString::fromUtf8(qvtest::readFile(file));
            EXPECT_TRUE(text.contains("\nExec=" + c.exec + "\n")) << text.toStdString();
            const TProcessResult check = TProcessRunner::Run("desktop-file-validate", {file}, 30000);
            EXPECT_TRUE(check.ok() && check.standardOutput.trimmed().isEmpty())
                << check.standardOutput.constData() << check.standardError.constData();
        }
    }
    EXPECT_TRUE(ShellExtensions::SetSendAsFax(false, "/usr/bin/quorvane-send", {}));
    EXPECT_TRUE(ShellExtensions::SetOpenWith(false, "bin/relative-is-fine-for-removing", {}));
    EXPECT_FALSE(QFileInfo::exists(ShellExtensions::SendAsFaxEntryFileName()));
    EXPECT_FALSE(QFileInfo::exists(ShellExtensions::OpenWithEntryFileName()));
}

} // namespace
