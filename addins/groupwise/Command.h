#pragma once

#include "addins/common/PipeChannel.h"
#include "platform/office/GroupWiseClientHost.h"

#include <QString>
#include <QVariant>

#include <memory>

// One command of the extension in a GroupWise menu, button or opened-message binding. Executing
// it sends the pipe word of its id to the client, with the selected message where the word needs
// one, while the wait window is shown. Each command has its own pipe channel.
class Command : public IGWExtensionCommand
{
public:
    static std::shared_ptr<Command> CreateWithID(int id);
    ~Command() override;

    QString LongPrompt() const override { return LongPrmt; }
    QString ToolTip() const override { return ToolTp; }
    QVariant BaseCmd() const { return BaseCommand; }
    QString Parameters() const { return QString(); }
    QString PersistentID() const { return QString(); }
    void Help() {}
    void Undo() {}
    qint32 Validate() override;
    void Execute() override;

    int Id() const { return m_nCmd; }
    bool HasPipeClient() const { return m_channel != nullptr; }
    TCommandOutcome LastOutcome() const { return m_lastOutcome; }

    QString LongPrmt;
    QString ToolTp;
    QVariant BaseCommand;

private:
    explicit Command(int id);
    // The parameter elements of the word from the selected message; false when the word needs a
    // message and not exactly one is selected.
    bool messageParameters(const QString &word, TAddinPipeChannel::Parameters &parameters) const;
    // True when the client took the document.
    bool send();

    int m_nCmd;
    bool _blockAction = false;
    TCommandOutcome m_lastOutcome = TCommandOutcome::NotRun;
    std::unique_ptr<TAddinPipeChannel> m_channel;
};
