/*
 * Shows a resizable window with no close, collapse or expand buttons, and OK as its only button.
 * It lists the address-book entries the picker did not take. A single-column tree without a header
 * is filled once by the constructor from the two lists passed in, one expanded group per non-empty
 * list.
 */
#include "client/gui/pickers/frmAddressBookMessages.h"

#include "commons_clients/texts/LanguageTexts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TfrmAddressBookMessages::TfrmAddressBookMessages(QWidget *owner, const QStringList &namesWithoutFax,
                                                 const QStringList &duplucateFaxes)
    : TQuorvaneForm(owner), fNamesWithoutFax(namesWithoutFax), fduplucateFaxes(duplucateFaxes)
{
    setObjectName(QStringLiteral("frmAddressBookMessages"));
    SetShowCloseButton(false);
    SetShowCollapseButton(false);
    SetShowExpandButton(false);
    SetCanResize(true);
    setMinimumSize(262, 288);
    auto *layout = new QVBoxLayout(this);
    vstABMessages = new QTreeWidget(this);
    vstABMessages->setObjectName(QStringLiteral("vstABMessages"));
    vstABMessages->setHeaderHidden(true);
    vstABMessages->setColumnCount(1);
    layout->addWidget(vstABMessages);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    buttons->addWidget(btnOk);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    DesignLanguage();
    fillTree();
    resize(420, 320);
}

void TfrmAddressBookMessages::DesignLanguage() { setWindowTitle(GetLanguageText(113)); }

void TfrmAddressBookMessages::fillTree()
{
    vstABMessages->clear();
    // Language text 120 heads the names without a fax number, and text 124 heads the duplicate
    // numbers. The groups keep this order.
    const std::pair<int, const QStringList *> sections[] = {{120, &fNamesWithoutFax}, {124, &fduplucateFaxes}};
    for (const auto &[heading, entries] : sections) {
        // An empty list gets no heading at all. When both lists are empty, the tree stays empty.
        if (entries->isEmpty())
            continue;
        auto *top = new QTreeWidgetItem(vstABMessages, {GetLanguageText(heading)});
        for (const QString &entry : *entries)
            new QTreeWidgetItem(top, {entry});
        // Groups open expanded, so every entry shows without a click.
        top->setExpanded(true);
    }
}
