/*
 * In-memory doubles for the settings saver. TMemoryConfigStore acts as both the setting store and
 * the profile writer, and it appends every value write, switch change, shell call and profile call
 * to one ordered log. TRecordingConfigController records each follow-up step that saving asks for.
 * Tests read the two string lists afterwards to see which values were written, in which order, and
 * which steps ran.
 */
#pragma once

#include "client/compose/SenderList.h"
#include "client/settings/ConfigController.h"
#include "client/settings/ConfigStore.h"
#include "platform/settings/RegistryException.h"

#include <QHash>
#include <QStringList>

// Settings in memory; every write is logged as "Name=value" in order.
class TMemoryConfigStore : public IConfigStore, public IProfileWriter
{
public:
    // Stored values keyed by setting number; a key not present reads as that setting's default, so
    // a test seeds only the values it needs.
    QHash<int, QVariant> values;
    bool useIni = false;
    QStringList writes;
    // A write of this setting fails as a full disk would.
    int failingKey = -1;

    QVariant Read(TSettingKey key) override
    {
        return values.contains(key) ? values.value(key) : SettingInfo(key).defaultValue;
    }
    void Write(TSettingKey key, const QVariant &value) override
    {
        // The check comes before the insert and before the log entry, so a failing key leaves
        // neither a stored value nor a logged write behind.
        if (key == failingKey)
            throw ERegistryException(QStringLiteral("disk full"));
        values.insert(key, value);
        writes << SettingInfo(key).name + "=" + value.toString();
    }
    bool GetIsUseIni() override { return useIni; }
    bool SetIsUseIni(bool value) override
    {
        useIni = value;
        // The tests expect this entry as IsUseIni=1 or IsUseIni=0 and filter the log on that text.
        writes << QStringLiteral("IsUseIni=%1").arg(value);
        return true;
    }
    void SetSelectedAddressBooks(const QString &mailbox, const QString &listText) override
    {
        writes << "Books[" + mailbox + "]=" + listText;
    }
    void RegisterAutostart() override { writes << "Run=on"; }
    void UnregisterAutostart() override { writes << "Run=off"; }
    void SetShellContextMenu(bool on) override { writes << QStringLiteral("SendAsFaxEntry=%1").arg(on); }
    void SetShellSendTo(bool on) override { writes << QStringLiteral("OpenWithEntry=%1").arg(on); }
    void SetProfileValue(const QString &keyWord, int index, const QString &value) override
    {
        writes << keyWord + QString::number(index) + "=" + value;
    }
    void SetDefaultProfil(const QString &value) override { writes << "DefaultProfil=" + value; }
    void SetIsNewProfilesList(int value) override { writes << QStringLiteral("IsNewProfilesList=%1").arg(value); }
    bool RemoveProfile(int index) override
    {
        writes << QStringLiteral("RemoveProfile%1").arg(index);
        // The removal is logged but always reported as not done.
        return false;
    }

    // Names only, in write order: the text before the first '=', or the whole entry when it has
    // none, as with RemoveProfile entries.
    QStringList writtenNames() const
    {
        QStringList names;
        for (const QString &w : writes)
            names << w.section('=', 0, 0);
        return names;
    }
};

// Records the steps saving asks of the controller.
class TRecordingConfigController : public IConfigController
{
public:
    bool composeOpen = false;
    bool viewerOpen = false;
    bool transportChangeFails = false;
    QStringList calls;

    bool ComposeFormOpen() override { return composeOpen; }
    bool AnyFormOpen() override { return composeOpen || viewerOpen; }
    // Both transport steps fail together under one flag and put the same text into the error
    // object, so a test can check that the saver passes it on as an error message.
    bool ChangeTransport(TErrorObject &error) override
    {
        calls << "ChangeTransport";
        if (transportChangeFails)
            error.SetErrorMessage("no connection");
        return !transportChangeFails;
    }
    bool RenewSignIn(TErrorObject &error) override
    {
        calls << "RenewSignIn";
        if (transportChangeFails)
            error.SetErrorMessage("no connection");
        return !transportChangeFails;
    }
    void LoadDataForCache(bool cacheEnabled, qint64 intervalMs) override
    {
        calls << QStringLiteral("LoadDataForCache(%1,%2)").arg(cacheEnabled).arg(intervalMs);
    }
    void ChangeCacheInterval(qint64 intervalMs) override
    {
        calls << QStringLiteral("ChangeCacheInterval(%1)").arg(intervalMs);
    }
    // The comma operator logs the call and then yields true, so printer setup always succeeds
    // here.
    bool PrinterInit(bool) override { return calls << "PrinterInit", true; }
    void ApplyLanguage(const QString &language) override { calls << "ApplyLanguage(" + language + ")"; }
    void SetSystemMenuShortcuts() override { calls << "SetSystemMenuShortcuts"; }
    void ScanEngineInit() override { calls << "ScanEngineInit"; }
    void ShowMessage(const QString &text, const QString &caption, TClientMessageIcon) override
    {
        // Caption and text are joined by '|', so tests compare whole Message(caption|text)
        // entries.
        calls << "Message(" + caption + "|" + text + ")";
    }
};
