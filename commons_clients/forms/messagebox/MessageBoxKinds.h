#pragma once

#include <QList>
#include <QString>

// Modal results of the program's message boxes, numbered as callers compare them.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// Button layout of one kind of the standard message box.
struct TMessageBoxKind
{
    int buttonCount = 1;
    QList<int> textNumbers; // language texts of the buttons, left to right
};

// Kinds 0 to 6 of ShowStandardMessageBox; any other kind shows the single OK button of kind 2,
// so that a message is never lost for want of a button.
TMessageBoxKind MessageBoxKind(int kind);

// Results of the buttons of a box with 1 to 3 buttons, left to right (OK; Yes, No; Yes, No, Cancel).
QList<int> MessageBoxButtonResults(int buttonCount);
// Index of the default (and first focused) button: the single button, No, or Cancel.
int MessageBoxDefaultButton(int buttonCount);

// The caption a box shows: a box never stands without one, so an empty caption becomes the
// program's name (language text 489).
QString MessageBoxCaption(const QString &caption);
