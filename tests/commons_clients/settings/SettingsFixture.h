/*
 * Gives each settings test a sandboxed user and a switch for the admin answer. Machine values are
 * planted by writing the sandbox's machine registry file under the main section header. User
 * values are planted and read through TRegistry on the current-user root. The shared INI file is
 * written in the sandbox's all-users folder. TearDown clears the admin provider so one test's
 * answer does not reach the next.
 */
#pragma once

#include "commons_clients/settings/Settings.h"
#include "platform/system/UserRights.h"
#include "tests/common/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>

// A sandboxed user with helpers to plant machine, user and shared-file values and to look at
// what the store left behind.
class SettingsTest : public ::testing::Test
{
protected:
    void TearDown() override { SetIsUserAdminProvider({}); }

    void setAdmin(bool admin)
    {
        SetIsUserAdminProvider([admin] { return admin; });
    }

    void setMachineValues(const QByteArray &mainSectionLines)
    {
        // Callers pass bare name=value lines; the section header is put in front of them here.
        ASSERT_TRUE(
            qvtest::writeFile(sandbox.machineRegistryFile(), "[SOFTWARE\\Dravik\\FaxClient]\n" + mainSectionLines));
    }

    std::optional<QString> userValue(const QString &name, TSettingsSection section = ssMain) const
    {
        TRegistry user(TRegistryRoot::CurrentUser);
        // A key that cannot be opened gives nullopt, so a test can tell an absent key from a
        // stored value.
        if (!user.OpenKeyReadOnly(SettingsRegistryKeyPath(section)))
            return std::nullopt;
        return user.ReadString(name);
    }

    void setUserValue(const QString &name, const QString &value, TSettingsSection section = ssMain)
    {
        TRegistry user(TRegistryRoot::CurrentUser);
        // An ASSERT failing inside this void helper returns only from the helper, not from the
        // calling test body.
        ASSERT_TRUE(user.OpenKey(SettingsRegistryKeyPath(section), true));
        ASSERT_TRUE(user.WriteString(name, value));
    }

    QString sharedIniPath() const { return sandbox.path("allusers/Dravik/Quorvane Client/QuorvaneClientSettings.ini"); }

    void setSharedIni(const QByteArray &content) { ASSERT_TRUE(qvtest::writeFile(sharedIniPath(), content)); }

    qvtest::Sandbox sandbox;
};
