/*
 * Implements IConfigController by passing each step to a TFaxClientController and showing message
 * boxes over an owner widget.
 */
#pragma once

#include "client/settings/ConfigController.h"

class QWidget;
class TFaxClientController;

// Saving's steps carried out by the program's controller, with its boxes over `owner`.
class TControllerConfigTarget : public IConfigController
{
public:
    // Both pointers are stored as given; a null controller is accepted and turns every controller
    // step into false or no action.
    TControllerConfigTarget(TFaxClientController *controller, QWidget *owner) : m_controller(controller), m_owner(owner)
    {
    }

    bool ComposeFormOpen() override;
    bool AnyFormOpen() override;
    bool ChangeTransport(TErrorObject &error) override;
    bool RenewSignIn(TErrorObject &error) override;
    void LoadDataForCache(bool cacheEnabled, qint64 intervalMs) override;
    void ChangeCacheInterval(qint64 intervalMs) override;
    bool PrinterInit(bool enableErrorMessages) override;
    void ApplyLanguage(const QString &language) override;
    void SetSystemMenuShortcuts() override;
    void ScanEngineInit() override;
    void ShowMessage(const QString &text, const QString &caption, TClientMessageIcon icon) override;

private:
    // Neither pointer is owned or deleted here; every method that uses m_controller checks it for
    // null first.
    TFaxClientController *m_controller;
    QWidget *m_owner;
};
