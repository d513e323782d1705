/*
 * Keeps two lists of guarded pointers, one of compose forms and one of viewer forms, each in the
 * order the forms were added. The index that Add returns is a position in its list, so it moves
 * down by one whenever an earlier entry is deleted. Lookups give null both for an index out of
 * range and for a form that has already been freed. Clearing takes each entry out of its list
 * before it closes and deletes that form, and the destructor clears the viewer forms before the
 * compose forms.
 */
#include "client/core/FaxFormCollection.h"

#include <algorithm>

TFaxFormCollection::~TFaxFormCollection()
{
    // Viewer forms are closed without being raised; each compose form is brought to the front
    // before it closes.
    ClearViewerForms();
    ClearFaxForms();
}

int TFaxFormCollection::AddFaxForm(QObject *form)
{
    m_faxForms.append(form);
    // The new entry's position: with two entries already listed, the third form gets index 2.
    return int(m_faxForms.size()) - 1;
}

int TFaxFormCollection::AddViewerForm(QObject *form)
{
    m_viewerForms.append(form);
    return int(m_viewerForms.size()) - 1;
}

QObject *TFaxFormCollection::FaxFormItem(int index) const
{
    // A QPointer whose object was destroyed yields nullptr from data(), so a freed form reads as
    // null here too.
    return index >= 0 && index < m_faxForms.size() ? m_faxForms.at(index).data() : nullptr;
}

QObject *TFaxFormCollection::ViewerFormItem(int index) const
{
    return index >= 0 && index < m_viewerForms.size() ? m_viewerForms.at(index).data() : nullptr;
}

namespace {

int LiveCount(const QList<QPointer<QObject>> &forms)
{
    // Entries whose object was destroyed count as null: with three entries and one form freed, the
    // result is 2.
    return int(std::count_if(forms.begin(), forms.end(), [](const QPointer<QObject> &form) { return !form.isNull(); }));
}

} // namespace

int TFaxFormCollection::OpenFaxFormsCount() const { return LiveCount(m_faxForms); }

int TFaxFormCollection::OpenViewerFormsCount() const { return LiveCount(m_viewerForms); }

void TFaxFormCollection::DeleteFaxForm(int index)
{
    // An index out of range is ignored; removing only drops the entry, it neither closes nor
    // deletes the form.
    if (index >= 0 && index < m_faxForms.size())
        m_faxForms.removeAt(index);
}

void TFaxFormCollection::DeleteViewerForm(int index)
{
    if (index >= 0 && index < m_viewerForms.size())
        m_viewerForms.removeAt(index);
}

int TFaxFormCollection::IndexOfFaxForm(const QObject *form) const
{
    for (int i = 0; i < m_faxForms.size(); ++i)
        if (m_faxForms.at(i) == form)
            return i;
    return -1;
}

int TFaxFormCollection::IndexOfViewerForm(const QObject *form) const
{
    for (int i = 0; i < m_viewerForms.size(); ++i)
        if (m_viewerForms.at(i) == form)
            return i;
    return -1;
}

void TFaxFormCollection::CloseForm(QObject *form, bool bringToFront)
{
    if (bringToFront)
        QMetaObject::invokeMethod(form, "raise", Qt::DirectConnection);
    QMetaObject::invokeMethod(form, "close", Qt::DirectConnection);
}

void TFaxFormCollection::clear(QList<QPointer<QObject>> &forms, bool bringToFront)
{
    // Each entry leaves the list before its form closes: the close handler may ask the user and
    // run a nested event loop, in which the form removes itself or other forms come and go.
    for (qsizetype count = forms.size(); count > 0 && !forms.isEmpty(); --count) {
        QPointer<QObject> form = forms.takeFirst();
        // An entry whose form was freed meanwhile is only dropped from the list.
        if (!form)
            continue;
        CloseForm(form, bringToFront);
        // close() may already have freed it (or scheduled that); delete only what still lives.
        delete form.data();
    }
    forms.clear();
}

void TFaxFormCollection::ClearFaxForms() { clear(m_faxForms, true); }

void TFaxFormCollection::ClearViewerForms() { clear(m_viewerForms, false); }
