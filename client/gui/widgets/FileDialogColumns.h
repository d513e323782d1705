#pragma once

class QFileDialog;

// The columns of the program's own file dialog (where the desktop offers none of its own).
namespace FileDialogColumns {

// Size, type and date are as wide as what they show, in every language; the name takes the rest.
// A desktop's dialog, which has no such view, is left as it is.
void ShowWhole(QFileDialog &dialog);

} // namespace FileDialogColumns
