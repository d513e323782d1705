#pragma once

#include "client/core/FaxFormCollection.h"

// The program's form collection: a compose form that must close is raised and activated first.
class TWidgetFormCollection : public TFaxFormCollection
{
protected:
    void CloseForm(QObject *form, bool bringToFront) override;
};
