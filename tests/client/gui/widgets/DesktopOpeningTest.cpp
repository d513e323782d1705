/*
 * Checks how the client decides on a desktop program for a file type and how it shows PDFs itself.
 * The desktop's choice is read from XDG locations that the tests point into a sandbox, so only
 * entries written here count. ShowPdf is tried with a file nothing can show, and
 * TPdfPreviewWindow::Open with a broken file and a real two-page PDF.
 */
#include "client/gui/widgets/DesktopOpening.h"
#include "client/gui/widgets/FaxPageView.h"
#include "client/gui/widgets/PdfPreviewWindow.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "tests/common/FakeDialogPresenter.h"
#include "tests/common/PrivateDesktop.h"
#include "tests/common/TestPdf.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// The desktop's program for PDF files: one of the user's that names the type and is its default.
TEST(DesktopOpeningTest, ADefaultProgramIsOneTheDesktopNamesForTheType)
{
    qvtest::Sandbox sandbox;
    // Each XDG variable points into the sandbox, so the user's real desktop setup cannot answer.
    sandbox.setEnv("XDG_CONFIG_HOME", sandbox.path("config"));
    sandbox.setEnv("XDG_DATA_HOME", sandbox.path("data"));
    sandbox.setEnv("XDG_CONFIG_DIRS", sandbox.path("etc"));
    sandbox.setEnv("XDG_DATA_DIRS", sandbox.path("share"));
    QDir().mkpath(sandbox.path("config"));
    QDir().mkpath(sandbox.path("data/applications"));
    EXPECT_FALSE(DesktopOpening::HasDefaultProgram("application/pdf"));
    ASSERT_TRUE(qvtest::writeFile(sandbox.path("data/applications/reader.desktop"),
                                  "[Desktop Entry]\nType=Application\nName=Reader\nExec=reader %f\n"
                                  "MimeType=application/pdf;\n"));
    ASSERT_TRUE(qvtest::writeFile(sandbox.path("config/mimeapps.list"),
                                  "[Default Applications]\napplication/pdf=reader.desktop\n"));
    // An entry that lists the type, plus a default for it in mimeapps.list, makes a default
    // program.
    EXPECT_TRUE(DesktopOpening::HasDefaultProgram("application/pdf"));
    EXPECT_FALSE(DesktopOpening::HasDefaultProgram("image/x-unknown-to-anyone"));
    // an entry of the client itself would only hand the file back to it
    ASSERT_TRUE(qvtest::writeFile(sandbox.path("data/applications/quorvane-client-open-with.desktop"),
                                  "[Desktop Entry]\nType=Application\nName=Q\nExec=/bin/true %f\n"
                                  "MimeType=application/pdf;\n"));
    ASSERT_TRUE(qvtest::writeFile(sandbox.path("config/mimeapps.list"),
                                  "[Default Applications]\napplication/pdf=quorvane-client-open-with.desktop\n"));
    // DefaultProgram still names the client's own entry, yet HasDefaultProgram does not count it.
    EXPECT_EQ(DesktopOpening::DefaultProgram("application/pdf"), "quorvane-client-open-with.desktop");
    EXPECT_FALSE(DesktopOpening::HasDefaultProgram("application/pdf"));
}

// A PDF that neither the desktop nor the program's window can show is said, not passed over.
TEST(DesktopOpeningTest, APdfNothingCanShowIsSaid)
{
    qvtest::Sandbox sandbox;
    // A private desktop set up inside the sandbox.
    qvtest::PrivateDesktop desktop(sandbox);
    qvtest::FakeDialogPresenter presenter;
    TScopedDialogPresenter scope(&presenter);
    QWidget owner;
    ASSERT_TRUE(qvtest::writeFile(sandbox.path("broken.pdf"), "no PDF at all"));
    DesktopOpening::ShowPdf(&owner, sandbox.path("broken.pdf"), true);
    ASSERT_EQ(presenter.shown.size(), 1);
    // With the third argument true the failure is shown as text 480, and no preview window is left
    // on the owner.
    EXPECT_EQ(presenter.shown.at(0).text, GetLanguageText(480));
    EXPECT_TRUE(owner.findChildren<TPdfPreviewWindow *>().isEmpty());
    presenter.shown.clear();
    DesktopOpening::ShowPdf(&owner, sandbox.path("broken.pdf"), false);
    // With false nothing is said.
    EXPECT_TRUE(presenter.shown.isEmpty());
}

TEST(DesktopOpeningTest, TheOwnPdfWindowShowsThePagesOrNothing)
{
    qvtest::Sandbox sandbox;
    QWidget owner;
    ASSERT_TRUE(qvtest::writeTextPdf(sandbox.path("fax.pdf"), {"one", "two"}));
    ASSERT_TRUE(qvtest::writeFile(sandbox.path("broken.pdf"), "no PDF at all"));
    // A file that is no PDF opens no window.
    EXPECT_FALSE(TPdfPreviewWindow::Open(&owner, sandbox.path("broken.pdf")));
    EXPECT_TRUE(owner.findChildren<TPdfPreviewWindow *>().isEmpty());
    ASSERT_TRUE(TPdfPreviewWindow::Open(&owner, sandbox.path("fax.pdf")));
    const QList<TPdfPreviewWindow *> windows = owner.findChildren<TPdfPreviewWindow *>();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows.first()->isVisible());
    EXPECT_EQ(windows.first()->Pages()->PageCount(), 2);
    // the pages are drawn already: the file may go
    EXPECT_TRUE(QFile::remove(sandbox.path("fax.pdf")));
    QPointer<TPdfPreviewWindow> window = windows.first();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Closing deletes the window: after the deferred deletion the guarded pointer is null.
    EXPECT_TRUE(window.isNull());
}

} // namespace
