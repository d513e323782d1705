#pragma once

#include "ClientDialogs.h"

// Plain Qt boxes; stands in until the program's own message box and wait window are wired in.
class TQtClientDialogs : public IClientDialogs
{
public:
    void ShowMessage(const QString &text, const QString &caption, TClientMessageIcon icon) override;
    void ShowWait(const QString &) override {}
    void CloseWait() override {}
};
