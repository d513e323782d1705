#pragma once

#include "commons_clients/forms/FormChrome.h"

#include <QDialog>

// Base of the program's own forms: the dark self-painted caption bar and border with up to three
// caption buttons (TFormChrome), the form font (Verdana 9) and the dark hint window. Derived forms
// place their controls inside contentsRect() (layouts do so by themselves).
class TQuorvaneForm : public QDialog
{
    Q_OBJECT
public:
    explicit TQuorvaneForm(QWidget *owner = nullptr);

    bool ShowCloseButton() const { return m_chrome->ShowCloseButton(); }
    bool ShowExpandButton() const { return m_chrome->ShowExpandButton(); }
    bool ShowCollapseButton() const { return m_chrome->ShowCollapseButton(); }
    bool CanResize() const { return m_chrome->CanResize(); }
    bool ShowCaption() const { return m_chrome->ShowCaption(); }
    void SetShowCloseButton(bool value) { m_chrome->SetShowCloseButton(value); }
    void SetShowExpandButton(bool value) { m_chrome->SetShowExpandButton(value); }
    void SetShowCollapseButton(bool value) { m_chrome->SetShowCollapseButton(value); }
    void SetCanResize(bool value) { m_chrome->SetCanResize(value); }
    void SetShowCaption(bool value) { m_chrome->SetShowCaption(value); }

    TFormChrome *Chrome() const { return m_chrome; }
    // Window size for a wanted client (contents) size.
    QSize FrameSizeFor(QSize clientSize) const;

protected:
    // The size the form had when it was first shown; derived forms restore it from here.
    int FormWidth() const { return m_formWidth; }
    int FormHeight() const { return m_formHeight; }
    void showEvent(QShowEvent *event) override;

private:
    TFormChrome *m_chrome;
    int m_formWidth = -1;
    int m_formHeight = -1;
};
