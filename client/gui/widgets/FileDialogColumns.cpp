/*
 * Makes the detail columns of Qt's own file dialog fit their contents and lets the name column
 * fill the rest.
 */
#include "client/gui/widgets/FileDialogColumns.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>

namespace FileDialogColumns {

void ShowWhole(QFileDialog &dialog)
{
    // The detail view is found by its object name; when it cannot be found, the dialog is left
    // unchanged.
    auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!details)
        return;
    QHeaderView *header = details->header();
    // Otherwise the last column would take the spare width meant for the name column.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

} // namespace FileDialogColumns
