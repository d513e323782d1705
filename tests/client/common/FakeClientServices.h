/*
 * Supplies test doubles for the tray client controller. The transport keeps its open flag, send
 * results and sent mail in a State struct. The factory builds each transport around its own single
 * State member, and the dialogs record every message as "caption|text". TestControllerServices
 * starts from the default services and swaps in these fakes, the work folders and a recording
 * fax-server UI. Because each transport made by one factory refers to the same State, a test still
 * sees connects and sends after ChangeTransportLayer has replaced the transport.
 */
#pragma once

#include "client/gui/tray/DefaultClientControllerServices.h"
#include "tests/client/common/RecordingFaxServerUi.h"

#include <QList>
#include <QStringList>

// A transport that records what it is asked and answers as told.
class TFakeTransport : public IClientTransport
{
public:
    struct State
    {
        bool open = false;
        bool connectSucceeds = true;
        bool sendSucceeds = true;
        qint32 sendErrorId = 0;                                    // of a send that fails
        std::function<void(const TMailObject &mail)> whileSending; // as the mail goes out
        int connects = 0;
        QList<TMailObject> sent;
        // Returned by GetOwnerInfo; a test may overwrite it before use.
        TOwnerInfo owner{QStringLiteral("Owner Name"), QStringLiteral("owner@example.com")};
        TAbstractTransportLayer *layer = nullptr; // what the windows work with, when a test needs it
    };
    // Holds only a reference, so the State must outlive the transport; the factory's state member
    // does so for as long as the factory lives.
    explicit TFakeTransport(State &state) : m_state(state) {}

    bool IsConnectionOpen() override { return m_state.open; }
    bool CreateConnect(TErrorObject &error) override
    {
        ++m_state.connects;
        // A failed connect leaves the connection closed, so IsConnectionOpen then reports false,
        // and connects still counts the attempt.
        m_state.open = m_state.connectSucceeds;
        if (!m_state.open)
            error.SetErrorMessage(QStringLiteral("no connection"));
        return m_state.open;
    }
    void DestroyConnect() override { m_state.open = false; }
    // Copies the owner and then yields true through the comma operator.
    bool GetOwnerInfo(TOwnerInfo &owner, bool, TErrorObject &) override { return owner = m_state.owner, true; }
    TAbstractTransportLayer *Layer() override { return m_state.layer; }
    bool SendMail(const TMailObject &mail, TErrorObject &error) override
    {
        // Runs before the success check, so the hook also sees mails that are refused.
        if (m_state.whileSending)
            m_state.whileSending(mail);
        if (!m_state.sendSucceeds) {
            error.SetErrorId(m_state.sendErrorId);
            error.SetErrorMessage(QStringLiteral("refused"));
            return false;
        }
        // Only mails whose send succeeds are added to sent.
        m_state.sent.append(mail);
        return true;
    }

private:
    State &m_state;
};

class TFakeTransportFactory : public IClientTransportFactory
{
public:
    TFakeTransport::State state;
    int created = 0;
    int changed = 0;
    bool createFails = false;
    std::function<void()> whileCreating; // runs inside the sign-in, as a click taken meanwhile would

    std::unique_ptr<IClientTransport> CreateTransportLayer(TErrorObject &error) override
    {
        // The hook runs before createFails is checked, so it runs even when creation then fails.
        if (whileCreating)
            whileCreating();
        if (createFails) {
            error.SetErrorMessage(QStringLiteral("no such account type"));
            return nullptr;
        }
        // Counts only transports actually handed out.
        ++created;
        return std::make_unique<TFakeTransport>(state);
    }
    bool ChangeTransportLayer(std::unique_ptr<IClientTransport> &layer, TErrorObject &) override
    {
        ++changed;
        // Replaces the caller's transport in place, which destroys the old one; changed counts
        // these swaps.
        layer = std::make_unique<TFakeTransport>(state);
        return true;
    }
};

class TRecordingDialogs : public IClientDialogs
{
public:
    QStringList shown;
    QStringList above; // the window each notice about a window stays above, by its name
    void ShowMessage(const QString &text, const QString &caption, TClientMessageIcon) override
    {
        shown.append(caption + QLatin1Char('|') + text);
    }
    void ShowNoticeOver(QObject *window, const QString &text, const QString &caption, TClientMessageIcon icon) override
    {
        // An empty name stands for a notice with no window, so above keeps one entry per notice.
        above.append(window ? window->objectName() : QString());
        // Also lands in shown, so shown holds all messages and notices in the order they came.
        ShowMessage(text, caption, icon);
    }
    void ShowWait(const QString &) override {}
    void CloseWait() override {}
};

// Services for a controller under test: every folder inside `workFolder`, the given factory and
// dialogs, no printer, no scan engine.
inline TClientControllerServices TestControllerServices(const QString &workFolder,
                                                        std::shared_ptr<TFakeTransportFactory> factory,
                                                        std::shared_ptr<TRecordingDialogs> dialogs)
{
    TClientControllerServices services = DefaultClientControllerServices();
    services.GetWorkTempFolder = [workFolder] { return workFolder; };
    // Appends without a separator, so workFolder must already end with one.
    services.GetTemplatesFolder = [workFolder] { return workFolder + QStringLiteral("templates/"); };
    services.GetFaxserver = [] { return QStringLiteral("<TO>@fax.example"); };
    services.TransportFactory = std::move(factory);
    services.Dialogs = std::move(dialogs);
    services.DeleteFolder = [](const QString &) { return true; };
    services.FaxServerUi = std::make_shared<RecordingFaxServerUi>();
    // Null factories leave the controller without a printer, a scan engine or a converter.
    services.CreatePrinter = nullptr;
    services.CreateScanEngine = nullptr;
    services.ConvertFile = nullptr;
    return services;
}
