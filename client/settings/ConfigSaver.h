#pragma once

#include "client/settings/ConfigValues.h"

#include <QString>

#include <array>

class IConfigStore;
class IConfigController;
class IProfileWriter;
class TSenderList;

// What the settings window hands over when the user saves.
struct TConfigSaveInput
{
    TConfigValues stored; // as filled when the window was shown
    TConfigValues shown;  // as the user left them
    std::array<bool, kConfigPageCount> opened{};
    bool isAdmin = false;
    // The owner of the current mailbox, under whose address the book selection is kept.
    QString ownerEmail;
    // The profiles of the Profiles page and the selected position; null when not loaded.
    const TSenderList *profiles = nullptr;
    int selectedProfile = 0;
};

// A field whose value cannot be stored; nothing was written.
struct TConfigInputError
{
    TConfigPage page = TConfigPage::System;
    QString field; // object name of the control
    QString message;
};

// The text of an SMTP account whose authentication lacks its login or password, as the settings
// window shows it beside those fields.
inline constexpr int kSmtpCredentialsMissingText = 90760;
// The text of a port field that holds no port number.
inline constexpr int kPortOutOfRangeText = 90762;

// What differs between the stored and the shown values, as far as saving must react.
struct TConfigChanges
{
    bool transport = false;
    bool accountKind = false;
    bool cacheInterval = false;
    bool cacheChoice = false;
    bool addressBooks = false;
    bool dithering = false;
    bool scanEngine = false;
};

enum class TConfigSaveResult { Saved, Refused, InvalidInput };

// Writes the settings window's values and re-applies what changed, without the window.
class TConfigSaver
{
public:
    // After a save with fax windows open: which settings wait for the next fax window.
    static constexpr int kNewWindowsOnlyText = 90950;
    // Another kind of account waits for the fax windows to close; its credentials need not.
    static constexpr int kAccountKindWaitsText = 91040;
    TConfigSaver(IConfigStore &store, IProfileWriter &profileWriter, IConfigController &controller)
        : m_store(store), m_profileWriter(profileWriter), m_controller(controller)
    {
    }

    // Whether the transport must be made again: another account type, or other connection values
    // of the shown type (the SMTP sender address alone does not count).
    static bool TransportMustChange(const TConfigValues &stored, const TConfigValues &shown);
    static TConfigChanges Compare(const TConfigValues &stored, const TConfigValues &shown, bool addressBookOpened);

    // A port field that would be written must hold a number from 1 to 65535; an SMTP account with
    // authentication needs its login and password (the transport would not even try without).
    static bool Validate(const TConfigSaveInput &input, TConfigInputError &error);

    // Refused (nothing written) while another kind of account would replace the transport under an
    // open compose window (other credentials of the same kind are taken at once);
    // InvalidInput (nothing written) with `error` filled for a value that cannot be stored.
    TConfigSaveResult Save(const TConfigSaveInput &input, TConfigInputError &error);

    // Writes the groups of the opened pages, or of all pages.
    void WritePages(const TConfigSaveInput &input, bool allPages);

private:
    IConfigStore &m_store;
    IProfileWriter &m_profileWriter;
    IConfigController &m_controller;
};
