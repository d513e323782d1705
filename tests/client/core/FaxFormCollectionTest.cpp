#include "client/core/FaxFormCollection.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A form that, like the compose form, takes its own entry out when it closes and frees itself.
class SelfRemovingForm : public QWidget
{
public:
    SelfRemovingForm(TFaxFormCollection &collection, QStringList &log, const QString &name)
        : m_collection(collection), m_log(log), m_name(name)
    {
    }
    ~SelfRemovingForm() override { m_log.append("freed " + m_name); }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        m_log.append("closed " + m_name);
        m_collection.DeleteFaxForm(m_collection.IndexOfFaxForm(this));
        deleteLater();
        event->accept();
    }

private:
    TFaxFormCollection &m_collection;
    QStringList &m_log;
    QString m_name;
};

} // namespace

TEST(FaxFormCollection, AFormThatClosesItselfLeavesTheList)
{
    QStringList log;
    TFaxFormCollection collection;
    auto *first = new SelfRemovingForm(collection, log, "a");
    auto *second = new SelfRemovingForm(collection, log, "b");
    EXPECT_EQ(collection.AddFaxForm(first), 0);
    EXPECT_EQ(collection.AddFaxForm(second), 1);
    first->close();
    EXPECT_EQ(collection.FaxFormsCount(), 1);
    EXPECT_EQ(collection.FaxFormItem(0), second);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(log, (QStringList{"closed a", "freed a"}));
}

TEST(FaxFormCollection, ClearFreesEveryFormOnce)
{
    QStringList log;
    {
        TFaxFormCollection collection;
        for (const char *name : {"a", "b", "c"})
            collection.AddFaxForm(new SelfRemovingForm(collection, log, name));
        auto *plain = new QWidget;
        collection.AddViewerForm(plain);
        // A form freed behind the collection's back leaves a null entry, never a dangling one.
        auto *gone = new QWidget;
        collection.AddViewerForm(gone);
        delete gone;
        EXPECT_EQ(collection.ViewerFormItem(1), nullptr);
        collection.ClearFaxForms();
        EXPECT_EQ(collection.FaxFormsCount(), 0);
        EXPECT_EQ(log, (QStringList{"closed a", "freed a", "closed b", "freed b", "closed c", "freed c"}));
        // Deferred deletes of the closed forms must not free them again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        collection.ClearFaxForms();
        EXPECT_EQ(log.size(), 6);
        EXPECT_EQ(collection.ViewerFormsCount(), 2);
    }
    // The destructor clears the viewers; ASan reports any double free.
}

TEST(FaxFormCollection, OutOfRangeIndexesAreHarmless)
{
    TFaxFormCollection collection;
    EXPECT_EQ(collection.FaxFormItem(0), nullptr);
    EXPECT_EQ(collection.ViewerFormItem(-1), nullptr);
    collection.DeleteFaxForm(3);
    collection.DeleteViewerForm(-1);
    EXPECT_EQ(collection.FaxFormsCount(), 0);
}

// A window freed without taking its entry out (a dialog's Escape frees it without a close event)
// is no open window: the settings then let the account be changed.
TEST(FaxFormCollection, AFormFreedBehindItsBackIsNoOpenForm)
{
    TFaxFormCollection collection;
    auto *compose = new QWidget;
    auto *viewer = new QWidget;
    QWidget open;
    collection.AddFaxForm(compose);
    collection.AddViewerForm(viewer);
    collection.AddViewerForm(&open);
    EXPECT_EQ(collection.OpenFaxFormsCount(), 1);
    EXPECT_EQ(collection.OpenViewerFormsCount(), 2);
    delete compose;
    delete viewer;
    EXPECT_EQ(collection.OpenFaxFormsCount(), 0);
    EXPECT_EQ(collection.OpenViewerFormsCount(), 1);
    collection.DeleteViewerForm(collection.IndexOfViewerForm(&open));
}
