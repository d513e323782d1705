#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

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

    virtual int AddFaxForm(QWidget *form);
    virtual int AddViewerForm(QWidget *form);
    virtual QWidget *FaxFormItem(int index) const;
    virtual QWidget *ViewerFormItem(int index) const;
    virtual int FaxFormsCount() const { return int(m_faxForms.size()); }
    virtual int ViewerFormsCount() const { return int(m_viewerForms.size()); }
    virtual void ClearFaxForms();
    virtual void ClearViewerForms();
    virtual void DeleteFaxForm(int index);
    virtual void DeleteViewerForm(int index);

    int IndexOfFaxForm(const QWidget *form) const;
    int IndexOfViewerForm(const QWidget *form) const;

private:
    static void clear(QList<QPointer<QWidget>> &forms, bool raiseFirst);

    QList<QPointer<QWidget>> m_faxForms;
    QList<QPointer<QWidget>> m_viewerForms;
};
