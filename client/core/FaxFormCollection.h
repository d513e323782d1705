#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

// The open compose forms and fax viewers, in the order they were registered. The collection is
// their one owner: a form that closes itself takes its entry out (DeleteFaxForm/DeleteViewerForm)
// and then frees itself; ClearFaxForms/ClearViewerForms close and free what is still listed. An
// entry whose form is already gone reads as null and is never freed a second time.
class TFaxFormCollection
{
public:
    TFaxFormCollection() = default;
    virtual ~TFaxFormCollection();
    TFaxFormCollection(const TFaxFormCollection &) = delete;
    TFaxFormCollection &operator=(const TFaxFormCollection &) = delete;

    virtual int AddFaxForm(QObject *form);
    virtual int AddViewerForm(QObject *form);
    virtual QObject *FaxFormItem(int index) const;
    virtual QObject *ViewerFormItem(int index) const;
    virtual int FaxFormsCount() const { return int(m_faxForms.size()); }
    virtual int ViewerFormsCount() const { return int(m_viewerForms.size()); }
    // The forms that still exist: an entry whose form was freed without leaving the list is no
    // open window.
    int OpenFaxFormsCount() const;
    int OpenViewerFormsCount() const;
    virtual void ClearFaxForms();
    virtual void ClearViewerForms();
    virtual void DeleteFaxForm(int index);
    virtual void DeleteViewerForm(int index);

    int IndexOfFaxForm(const QObject *form) const;
    int IndexOfViewerForm(const QObject *form) const;

protected:
    // Closes one form (its close handler may ask the user); a compose form is brought to the
    // front first so the user sees which one asks. Windows override this to activate it too.
    virtual void CloseForm(QObject *form, bool bringToFront);

private:
    void clear(QList<QPointer<QObject>> &forms, bool bringToFront);

    QList<QPointer<QObject>> m_faxForms;
    QList<QPointer<QObject>> m_viewerForms;
};
