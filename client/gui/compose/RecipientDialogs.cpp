#include "client/gui/compose/RecipientDialogs.h"

#include "commons_clients/forms/DialogPresenter.h"
#include "commons_clients/forms/messagebox/MessageBoxKinds.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

QString TDefaultRecipientDialogs::ChooseFaxNumberFromSeveral(QWidget *owner, const QString &contactName,
                                                             const QString &faxNumber, const QString &officeFaxNumber,
                                                             const QString &homeFaxNumber)
{
    struct Candidate
    {
        QString number;
        int typeText;
    };
    QList<Candidate> candidates;
    for (const Candidate &c :
         {Candidate{faxNumber, 110}, Candidate{officeFaxNumber, 275}, Candidate{homeFaxNumber, 276}})
        if (!c.number.isEmpty())
            candidates << c;
    if (candidates.isEmpty())
        return QString();
    if (candidates.size() == 1)
        return candidates.first().number;

    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("FaxNumberSelectionForm"));
    dialog.setWindowTitle(GetLanguageText(277));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(FormatText(GetLanguageText(278), {contactName}), &dialog));
    QList<QRadioButton *> buttons;
    for (const Candidate &c : candidates) {
        auto *button = new QRadioButton(QStringLiteral("%1 (%2)").arg(c.number, GetLanguageText(c.typeText)), &dialog);
        layout->addWidget(button);
        buttons << button;
    }
    buttons.first()->setChecked(true);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(box);
    if (ShowModal(&dialog) != mrOk)
        return QString();
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i]->isChecked())
            return candidates[i].number;
    return QString();
}

bool TDefaultRecipientDialogs::EditRecipients(QWidget *owner, const QPoint &topLeft, int width, bool readOnly, int row,
                                              TRecipientsList &recipients)
{
    QDialog dialog(owner, Qt::FramelessWindowHint);
    dialog.setObjectName(QStringLiteral("RecipientsListFormular"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *grid = new QTableWidget(int(recipients.size()) + 1, 4, &dialog);
    grid->setHorizontalHeaderLabels(
        {GetLanguageText(29), GetLanguageText(401), GetLanguageText(402), GetLanguageText(403)});
    grid->horizontalHeader()->setStretchLastSection(true);
    for (int i = 0; i < recipients.size(); ++i) {
        const TRecipient &r = recipients[i];
        const QString cells[] = {r.Name, r.Fax, r.Telephone, r.Company};
        for (int c = 0; c < 4; ++c)
            grid->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    if (readOnly)
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setCurrentCell(qBound(0, row, grid->rowCount() - 1), 1);
    layout->addWidget(new QLabel(QStringLiteral("%1 %2").arg(GetLanguageText(400)).arg(recipients.size()), &dialog));
    layout->addWidget(grid);
    auto *box = new QDialogButtonBox(&dialog);
    box->addButton(GetLanguageText(2), QDialogButtonBox::AcceptRole);
    box->addButton(GetLanguageText(3), QDialogButtonBox::RejectRole);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(box);
    dialog.resize(qMax(width, 606), 199);
    dialog.move(topLeft - QPoint(0, 1));
    if (ShowModal(&dialog) != mrOk)
        return false;
    TRecipientsList result;
    for (int i = 0; i < grid->rowCount(); ++i) {
        QString cells[4];
        bool empty = true;
        for (int c = 0; c < 4; ++c) {
            cells[c] = grid->item(i, c) ? grid->item(i, c)->text().trimmed() : QString();
            empty = empty && cells[c].isEmpty();
        }
        if (empty)
            continue; // rows left blank are no recipients
        TRecipient r;
        r.Name = cells[0];
        r.Fax = cells[1];
        r.Telephone = cells[2];
        r.Company = cells[3];
        result << r;
    }
    recipients = result;
    return true;
}

bool TDefaultRecipientDialogs::PickRecipients(QWidget *, TAbstractTransportLayer *, TRecipientsList &) { return false; }
