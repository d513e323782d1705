/*
 * Checks the settings catalogue, the table of keys with their section, type, default, store class
 * and access, against the generated accessor functions and against a hand-typed list of the
 * documented settings. The catalogue macro that generates the accessors is expanded again here
 * into TAccessors rows, so each row is walked through the same Get/Set functions other code calls.
 * The tests read and write the user file, the shared ini and the machine values through
 * SettingsTest helpers. storedForm gives the text a value takes in a file, and otherValue gives
 * test values that stand apart from the defaults.
 */
#include "tests/commons_clients/settings/FakeSecretStore.h"
#include "tests/commons_clients/settings/SettingsFixture.h"

#include <algorithm>
#include <functional>
#include <iterator>

namespace {

// One catalogue row's accessors in QVariant form, so that one loop can walk keys of every type.
struct TAccessors
{
    TSettingKey key;
    const char *name;
    std::function<QVariant()> get;             // empty when the key has no getter
    std::function<void(const QVariant &)> set; // empty when the key has no setter
};

// Convert a QVariant back to the type a setter takes, chosen by pasting the row's type token into
// the macro name.
#define QV_TEST_FROM_Bool(v) (v).toBool()
#define QV_TEST_FROM_Int(v) (v).toInt()
#define QV_TEST_FROM_Str(v) (v).toString()
// Wraps the generated getter so that every key answers a QVariant.
#define QV_TEST_GETTER(name) [] { return QVariant(Get##name()); }
#define QV_TEST_SETTER(name, type) [](const QVariant &v) { Set##name(QV_TEST_FROM_##type(v)); }
#define QV_TEST_ACCESSORS_GetSet(name, type) QV_TEST_GETTER(name), QV_TEST_SETTER(name, type)
#define QV_TEST_ACCESSORS_Get(name, type) QV_TEST_GETTER(name), nullptr
#define QV_TEST_ACCESSORS_Set(name, type) nullptr, QV_TEST_SETTER(name, type)
// Expands each catalogue row into a TAccessors initialiser, with null lambdas where the access is
// only Get or only Set. For example, a ServerPort row of type Int with GetSet becomes
// {skServerPort, "ServerPort", a lambda returning QVariant(GetServerPort()), a lambda calling
// SetServerPort(v.toInt())}.
#define QV_TEST_ROW(section, name, type, def, store, access) {sk##name, #name, QV_TEST_ACCESSORS_##access(name, type)},

// The generated accessors themselves, so the walk calls the functions other code calls.
const QList<TAccessors> &accessors()
{
    // Built once on first use, in catalogue order, which CatalogueRowsAndAccessorsAgree ties to
    // key order.
    static const QList<TAccessors> rows{QV_SETTINGS_CATALOGUE(QV_TEST_ROW)};
    return rows;
}

QString storedForm(const TSettingInfo &s, const QVariant &v)
{
    // Booleans are stored as "1" or "0", and every other type as its string form.
    if (s.type == TSettingType::Bool)
        return v.toBool() ? "1" : "0";
    return v.toString();
}

// A value of the row's type that differs from its default; `variant` picks one of two.
QVariant otherValue(const TSettingInfo &s, int variant)
{
    switch (s.type) {
    case TSettingType::Bool:
        // A Bool has only two values, so variant 1 gives the default back; tests that need a value
        // apart from the default use variant 0.
        return variant == 0 ? !s.defaultValue.toBool() : s.defaultValue.toBool();
    case TSettingType::Int:
        // 1234 and 4321 match none of the integer defaults in kDocumented.
        return variant == 0 ? 1234 : 4321;
    case TSettingType::Str:
        break;
    }
    // Strings carry the variant tag and the key's name, for example "ini-Faxserver" or
    // "reg-Faxserver", so every key gets its own value.
    return QString("%1-%2").arg(variant == 0 ? "ini" : "reg", s.name);
}

} // namespace

TEST_F(SettingsTest, CatalogueRowsAndAccessorsAgree)
{
    // Each row's position must equal its key, its name must equal the accessor's name, and its
    // default must have the QVariant type of its declared type. A getter or setter must exist
    // exactly where the row's access allows it.
    ASSERT_EQ(accessors().size(), SettingsCatalogue().size());
    ASSERT_EQ(SettingsCatalogue().size(), int(skSettingsCount));
    for (int i = 0; i < accessors().size(); ++i) {
        const TSettingInfo &s = SettingsCatalogue()[i];
        EXPECT_EQ(s.key, i);
        EXPECT_EQ(s.name, accessors()[i].name);
        const QMetaType expected = s.type == TSettingType::Bool  ? QMetaType::fromType<bool>()
                                   : s.type == TSettingType::Int ? QMetaType::fromType<int>()
                                                                 : QMetaType::fromType<QString>();
        EXPECT_EQ(s.defaultValue.metaType(), expected) << s.name.toStdString();
        EXPECT_EQ(bool(accessors()[i].get), s.access != TSettingAccess::Set) << s.name.toStdString();
        EXPECT_EQ(bool(accessors()[i].set), s.access != TSettingAccess::Get) << s.name.toStdString();
    }
}

// The few keys that leave the plain registry, listed apart from the table to catch a wrong row.
TEST_F(SettingsTest, CatalogueMarksTheSpecialKeys)
{
    // isIniCapable must hold for exactly these names; EveryKeyUsesItsStoreClass expects their
    // getters to read the shared ini.
    const QStringList ini{"Faxserver",
                          "Faxprinter",
                          "FaxBodyTextStyle",
                          "IsIP",
                          "ServerIP",
                          "ServerPort",
                          "SharedFolder",
                          "IsUseSystemTemp",
                          "TempFolder",
                          "SendQualitaet",
                          "CanEditSenderInfo",
                          "PrinterType",
                          "PrinterDitherings",
                          "PDFCreatorPrinterDitherings",
                          "PrinterPageOrientation",
                          "PrinterPageSize"};
    const QStringList secret{"GMailLogin",           "GMailRefreshToken", "ExchangeLogin", "ExchangePassword",
                             "ExchangeRefreshToken", "ProxyLogin",        "ProxyPassword", "SMTPLogin",
                             "SMTPPassword"};
    const QStringList folder{"SharedFolder", "TempFolder", "ScanDir", "ErrorDir"};
    for (const TSettingInfo &s : SettingsCatalogue()) {
        SCOPED_TRACE(s.name.toStdString());
        EXPECT_EQ(s.isIniCapable(), ini.contains(s.name));
        EXPECT_EQ(s.isSecret(), secret.contains(s.name));
        EXPECT_EQ(s.isFolder(), folder.contains(s.name));
        // Only SetupPrinterType is read from the machine-wide values.
        EXPECT_EQ(s.store == TSettingStore::Machine, s.name == "SetupPrinterType");
    }
}

// A new user's getter returns the default. After the read, the user file holds the default's
// stored form, except for machine keys, which are absent, and secrets, which are at most an empty
// entry. Set-only keys are written with a test value instead and checked in the file.
TEST_F(SettingsTest, EveryKeyReadsItsDefaultAndWritesItBack)
{
    FakeSecretStoreScope secrets;
    for (const TAccessors &a : accessors()) {
        const TSettingInfo &s = SettingInfo(a.key);
        SCOPED_TRACE(a.name);
        if (!a.get) {
            a.set(otherValue(s, 0));
            EXPECT_EQ(userValue(s.name, s.section).value_or("<none>"), storedForm(s, otherValue(s, 0)));
            continue;
        }
        EXPECT_EQ(a.get(), s.defaultValue);
        const std::optional<QString> stored = userValue(s.name, s.section);
        if (s.store == TSettingStore::Machine)
            EXPECT_FALSE(stored.has_value());
        else if (s.isSecret())
            EXPECT_EQ(stored.value_or(""), "");
        else
            EXPECT_EQ(stored.value_or("<none>"), storedForm(s, s.defaultValue));
    }
}

TEST_F(SettingsTest, EveryKeyUsesItsStoreClass)
{
    FakeSecretStoreScope secrets;
    setAdmin(true);
    // The shared ini starts with IsUseIni=1, and every value of the main section gets variant 0
    // there.
    QByteArray shared = "[Main]\nIsUseIni=1\n";
    QByteArray machine;
    for (const TSettingInfo &s : SettingsCatalogue()) {
        if (s.section == ssMain)
            shared += (s.name + "=" + storedForm(s, otherValue(s, 0)) + "\n").toUtf8();
        if (s.store == TSettingStore::Machine)
            machine += (s.name + "=77\n").toUtf8();
        if (s.isSecret()) {
            secrets.store->values.insert(s.name, "secret-" + s.name);
            setUserValue(s.name, QString(), s.section); // as a write into the store leaves it
        } else {
            setUserValue(s.name, storedForm(s, otherValue(s, 1)), s.section);
        }
    }
    setSharedIni(shared);
    setMachineValues(machine);

    for (const TAccessors &a : accessors()) {
        const TSettingInfo &s = SettingInfo(a.key);
        SCOPED_TRACE(a.name);
        if (!a.get)
            continue;
        // Ini-capable keys are checked first, so the shared ini's variant 0 is expected to win
        // over the user file's variant 1 for them.
        if (s.isIniCapable())
            EXPECT_EQ(a.get(), otherValue(s, 0));
        else if (s.store == TSettingStore::Machine)
            EXPECT_EQ(a.get(), QVariant(77));
        else if (s.isSecret())
            EXPECT_EQ(a.get(), QVariant("secret-" + s.name));
        else
            EXPECT_EQ(a.get(), otherValue(s, 1));
    }
}

TEST_F(SettingsTest, EveryKeyWithGetterAndSetterKeepsWhatIsSet)
{
    FakeSecretStoreScope secrets;
    setAdmin(true);
    // Sets variant 0 through each read-write accessor. The getter must return it, the user file
    // must hold its stored form (or be empty for secrets), and ini-capable keys must also appear
    // as a Name=value entry in the shared ini.
    setSharedIni("[Main]\nIsUseIni=1\n");
    for (const TAccessors &a : accessors()) {
        const TSettingInfo &s = SettingInfo(a.key);
        SCOPED_TRACE(a.name);
        if (!a.get || !a.set)
            continue;
        const QVariant value = otherValue(s, 0);
        a.set(value);
        EXPECT_EQ(a.get(), value);
        const QString inFile = s.isSecret() ? QString() : storedForm(s, value);
        EXPECT_EQ(userValue(s.name, s.section).value_or("<none>"), inFile);
        if (s.isIniCapable()) {
            EXPECT_TRUE(qvtest::readFile(sharedIniPath()).contains((s.name + "=" + inFile + "\n").toUtf8()));
        }
    }
}

namespace {

// The settings as documented, typed by hand and apart from the catalogue, so that a wrong type,
// default, store class or section in the catalogue shows up here.
struct TDocumentedSetting
{
    const char *name;
    TSettingsSection section;
    TSettingType type;
    QVariant defaultValue;
    TSettingStore store;
};

// One entry for each documented key. CatalogueMatchesTheDocumentedSettings checks both directions,
// so a key added to the catalogue needs an entry here as well.
const TDocumentedSetting kDocumented[] = {
    {"Faxserver", ssMain, TSettingType::Str, QString(), TSettingStore::Ini},
    {"Faxprinter", ssMain, TSettingType::Str, QString(), TSettingStore::Ini},
    {"FaxBodyTextStyle", ssMain, TSettingType::Int, 0, TSettingStore::Ini},
    {"IsIP", ssMain, TSettingType::Bool, false, TSettingStore::Ini},
    {"ServerIP", ssMain, TSettingType::Str, QString(), TSettingStore::Ini},
    {"ServerPort", ssMain, TSettingType::Int, 13000, TSettingStore::Ini},
    {"SharedFolder", ssMain, TSettingType::Str, QString(), TSettingStore::IniFolder},
    {"IsUseSystemTemp", ssMain, TSettingType::Bool, true, TSettingStore::IniLockedFalse},
    {"TempFolder", ssMain, TSettingType::Str, QString(), TSettingStore::IniFolderLockedReg},
    {"SendQualitaet", ssMain, TSettingType::Int, 1, TSettingStore::Ini},
    {"CanEditSenderInfo", ssMain, TSettingType::Bool, true, TSettingStore::Ini},
    {"PrinterType", ssMain, TSettingType::Int, 2, TSettingStore::Ini},
    {"PrinterDitherings", ssMain, TSettingType::Int, 5, TSettingStore::Ini},
    {"PDFCreatorPrinterDitherings", ssMain, TSettingType::Int, 5, TSettingStore::Ini},
    {"PrinterPageOrientation", ssMain, TSettingType::Int, 1, TSettingStore::Ini},
    {"PrinterPageSize", ssMain, TSettingType::Int, 9, TSettingStore::Ini},
    {"SetupPrinterType", ssMain, TSettingType::Int, 0, TSettingStore::Machine},
    {"NoRightsToChangePrintersSettings", ssMain, TSettingType::Bool, false, TSettingStore::Reg},
    {"NewFaxOption", ssMain, TSettingType::Int, 0, TSettingStore::Reg},
    {"ShortcutContextMenu", ssMain, TSettingType::Bool, true, TSettingStore::Reg},
    {"ShortcutSendTo", ssMain, TSettingType::Bool, false, TSettingStore::Reg},
    {"ScanEngineEnabled", ssMain, TSettingType::Bool, false, TSettingStore::Reg},
    {"ScanDir", ssMain, TSettingType::Str, QString(), TSettingStore::RegFolder},
    {"ErrorDir", ssMain, TSettingType::Str, QString(), TSettingStore::RegFolder},
    // Our own: documents larger than this (MiB) are neither read from the scan folder nor attached
    // on a printed document's request.
    {"MaxDocumentSizeMB", ssMain, TSettingType::Int, 256, TSettingStore::Reg},
    // Our own: how many templates and how many MiB of them one template refresh fetches.
    {"MaxTemplateCount", ssMain, TSettingType::Int, 1000, TSettingStore::Reg},
    {"MaxTemplatesTotalMB", ssMain, TSettingType::Int, 1024, TSettingStore::Reg},
    {"AccountType", ssMain, TSettingType::Int, 0, TSettingStore::Reg},
    {"GMailLogin", ssMain, TSettingType::Str, QString(), TSettingStore::Scrambled},
    // Refresh tokens are plain registry values in the documented layout; this system keeps them
    // as secrets, in the user's file only as plain text when no secret store answers.
    {"GMailRefreshToken", ssMain, TSettingType::Str, QString(), TSettingStore::Token},
    {"ExchangeIsOffice365", ssMain, TSettingType::Bool, false, TSettingStore::Reg},
    {"ExchangeLogin", ssMain, TSettingType::Str, QString(), TSettingStore::Scrambled},
    {"ExchangePassword", ssMain, TSettingType::Str, QString(), TSettingStore::Scrambled},
    {"ExchangeRefreshToken", ssMain, TSettingType::Str, QString(), TSettingStore::Token},
    {"ExchangeUrl", ssMain, TSettingType::Str, QString(), TSettingStore::Reg},
    // The CA file trusted for an on-premises server instead of the system CAs.
    {"ExchangeCaFile", ssMain, TSettingType::Str, QString(), TSettingStore::Reg},
    {"ExpandSenderInfo", ssMain, TSettingType::Bool, false, TSettingStore::Reg},
    {"ProxyEnabled", ssMain, TSettingType::Bool, false, TSettingStore::Reg},
    {"ProxyHost", ssMain, TSettingType::Str, QString(), TSettingStore::Reg},
    {"ProxyPort", ssMain, TSettingType::Str, QString(), TSettingStore::Reg},
    {"ProxyLogin", ssMain, TSettingType::Str, QString(), TSettingStore::Scrambled},
    {"ProxyPassword", ssMain, TSettingType::Str, QString(), TSettingStore::Scrambled},
    {"UseProxyUsers", ssMain, TSettingType::Bool, false, TSettingStore::Reg},
    {"CacheEnabled", ssMain, TSettingType::Bool, false, TSettingStore::Reg},
    {"CacheInterval", ssMain, TSettingType::Int, 7, TSettingStore::Reg},
    {"ListOfSelectedGWBooks", ssMain, TSettingType::Str, QString(), TSettingStore::Reg},
    {"ListOfSelectedGmailBooks", ssMain, TSettingType::Str, QString(), TSettingStore::Reg},
    {"ListOfSelectedExchangeBooks", ssMain, TSettingType::Str, QString(), TSettingStore::Reg},
    {"Language", ssMain, TSettingType::Str, QString("English"), TSettingStore::Reg},
    {"Autostart", ssMain, TSettingType::Bool, true, TSettingStore::Reg},
    {"StartWithGroupWise", ssMain, TSettingType::Bool, false, TSettingStore::Reg},
    {"CloseWithGroupWise", ssMain, TSettingType::Bool, false, TSettingStore::Reg},
    {"SendStatusMailWhenOK", ssMain, TSettingType::Bool, false, TSettingStore::Reg},
    {"SendStatusMailWhenOK_PDF", ssMain, TSettingType::Bool, true, TSettingStore::Reg},
    {"SendStatusMailWhenError", ssMain, TSettingType::Bool, true, TSettingStore::Reg},
    {"DefaultTemplateClient", ssMain, TSettingType::Int, -5, TSettingStore::Reg},
    {"DefaultEnclosuTemplate", ssMain, TSettingType::Int, -4, TSettingStore::Reg},
    {"SenderName", ssMain, TSettingType::Str, QString(), TSettingStore::Reg},
    {"SenderCompany", ssMain, TSettingType::Str, QString(), TSettingStore::Reg},
    {"SenderTelephone", ssMain, TSettingType::Str, QString(), TSettingStore::Reg},
    {"SenderFax", ssMain, TSettingType::Str, QString(), TSettingStore::Reg},
    {"Addressbook", ssMain, TSettingType::Str, QString(), TSettingStore::Reg},
    {"Splash", ssMain, TSettingType::Bool, true, TSettingStore::Reg},
    {"EnclosureVisible", ssMain, TSettingType::Bool, false, TSettingStore::Reg},
    {"SplitterPos", ssMain, TSettingType::Int, QVariant(), TSettingStore::Reg}, // set only: no default
    {"AttachView", ssMain, TSettingType::Int, 4, TSettingStore::Reg},
    {"BrowseFaxes", ssMain, TSettingType::Bool, true, TSettingStore::Reg},
    {"WindowLeft", ssMain, TSettingType::Int, 0, TSettingStore::Reg},
    {"WindowTop", ssMain, TSettingType::Int, 0, TSettingStore::Reg},
    {"WindowHeight", ssMain, TSettingType::Int, 0, TSettingStore::Reg},
    {"WindowWidth", ssMain, TSettingType::Int, 0, TSettingStore::Reg},
    {"UseLongEmailRecipientFormat", ssMain, TSettingType::Bool, true, TSettingStore::Reg},
    {"QuorvaneClientPath", ssMain, TSettingType::Str, QString(), TSettingStore::Reg},
    {"SMTPHost", ssMain, TSettingType::Str, QString(), TSettingStore::Reg},
    {"SMTPPort", ssMain, TSettingType::Str, QString(), TSettingStore::Reg},
    {"SMTPSenderEmail", ssMain, TSettingType::Str, QString(), TSettingStore::Reg},
    {"SMTPLogin", ssMain, TSettingType::Str, QString(), TSettingStore::Scrambled},
    {"SMTPPassword", ssMain, TSettingType::Str, QString(), TSettingStore::Scrambled},
    {"SMTPSSLEnabled", ssMain, TSettingType::Bool, false, TSettingStore::Reg},
    {"SMTPAuthenticationEnabled", ssMain, TSettingType::Bool, true, TSettingStore::Reg},
    {"DefaultProfil", ssProfile, TSettingType::Str, QString("0"), TSettingStore::Reg},
    {"IsNewProfilesList", ssProfile, TSettingType::Int, 0, TSettingStore::Reg},
};

} // namespace

TEST_F(SettingsTest, CatalogueMatchesTheDocumentedSettings)
{
    QStringList documented;
    for (const TDocumentedSetting &d : kDocumented) {
        SCOPED_TRACE(d.name);
        documented.append(d.name);
        // Each documented name must have a catalogue row with the same section, type and store
        // class, and the same default unless the entry leaves it invalid. Afterwards, every
        // catalogue row must be documented.
        const auto row = std::find_if(SettingsCatalogue().begin(), SettingsCatalogue().end(),
                                      [&](const TSettingInfo &s) { return s.name == QLatin1String(d.name); });
        ASSERT_NE(row, SettingsCatalogue().end());
        EXPECT_EQ(row->section, d.section);
        EXPECT_EQ(row->type, d.type);
        EXPECT_EQ(row->store, d.store);
        if (d.defaultValue.isValid()) {
            EXPECT_EQ(row->defaultValue, d.defaultValue);
        }
    }
    for (const TSettingInfo &s : SettingsCatalogue())
        EXPECT_TRUE(documented.contains(s.name)) << s.name.toStdString() << " is not documented";
}

// What a new user's getters answer, against the documented defaults rather than the catalogue's.
TEST_F(SettingsTest, NewUserReadsTheDocumentedDefaults)
{
    // Compares each getter with kDocumented's default rather than the catalogue's. Set-only keys
    // such as SplitterPos have no getter and are skipped, so their invalid default is never
    // compared. A getter whose key is missing from kDocumented stops the test through ASSERT.
    FakeSecretStoreScope secrets;
    for (const TAccessors &a : accessors()) {
        if (!a.get)
            continue;
        const auto d = std::find_if(std::begin(kDocumented), std::end(kDocumented),
                                    [&](const TDocumentedSetting &x) { return QLatin1String(x.name) == a.name; });
        ASSERT_NE(d, std::end(kDocumented)) << a.name;
        SCOPED_TRACE(a.name);
        EXPECT_EQ(a.get(), d->defaultValue);
    }
}
