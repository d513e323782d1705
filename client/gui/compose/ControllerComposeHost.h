#pragma once

#include "client/compose/ComposeHost.h"

class TFaxClientController;

// The compose window's view of the controller, the form collection and the hidden main window.
class TControllerComposeHost : public IComposeHost
{
public:
    explicit TControllerComposeHost(TFaxClientController &controller) : m_controller(controller) {}

    bool LoadTemplates(bool showMessages) override;
    const TTemplateList &TemplatesList() const override;
    const TTemplateList &EnclosuresList() const override;
    int DefaultTemplatesID() const override;
    int DefaultEnclosuresID() const override;
    void AcquireNewActionLock() override;
    void ReleaseNewActionLock() override;
    void ShowBalloon(const QString &title, const QString &text, bool error) override;
    int OtherFaxFormCount(const QWidget *form) const override;
    void FaxFormClosed(QWidget *form) override;
    void ShowConfigForm() override;
    bool ClientShuttingDown() const override;
    QString WorkFolder() const override;

    // Opens a compose window for a new fax or a new fax to a mail's sender; false when the
    // request is of another kind (those windows come with their own forms).
    static bool OpenComposeForm(TFaxClientController &controller, const struct TComposeRequest &request);

private:
    TFaxClientController &m_controller;
};
