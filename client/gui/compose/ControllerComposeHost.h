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
    void AcquireTransportUse() override;
    void ReleaseTransportUse() override;
    void ShowBalloon(const QString &title, const QString &text, bool error) override;
    int OtherFaxFormCount(const QWidget *form) const override;
    void FaxFormClosed(QWidget *form) override;
    void ShowConfigForm() override;
    bool ClientShuttingDown() const override;
    QString WorkFolder() const override;
    bool TiffSupport() const override;
    QStringList LoadExtensions() override;
    QStringList ExtensionsList() const override;
    bool PrintDocument(const QString &file, bool showMessages) override;
    QString RenderDocument(const QString &file) override;
    QString TemplatesFolder() const override;
    QString OutgoingFaxFolder() const override;
    void ShowSentFaxInViewer(const QVariant &mail, const QString &accountId) override;

    // Opens a compose window for a new fax, a new fax to a mail's sender, or a stored or sent
    // fax; false when the request is of another kind (those windows come with their own forms).
    static bool OpenComposeForm(TFaxClientController &controller, const struct TComposeRequest &request);

private:
    TFaxClientController &m_controller;
};
