/*
 * A fixed-size dialog in which the user picks a month and a compact or detailed report. OK hands
 * the picked date and the report choice to a TMonthlyJournalReport. The constructor builds the
 * widgets and the layout, and DesignLanguage then sets every text and the month picker's locale.
 * DesignLanguage is public, so it can run again when the language changes.
 */
#include "client/gui/journal/JournalForm.h"

#include "client/faxserver/FaxServerUi.h"
#include "client/faxserver/MonthlyJournalReport.h"
#include "client/gui/journal/JournalImages.h"
#include "commons_clients/texts/LanguageTexts.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TJournalForm::TJournalForm(const TFaxServerEnvironment &environment, IFaxServerUi &ui, QWidget *parent)
    : TQuorvaneForm(parent), m_env(environment), m_ui(ui)
{
    setObjectName(QStringLiteral("JournalForm"));
    // Dialog border: a close button only, fixed size.
    SetShowExpandButton(false);
    SetShowCollapseButton(false);
    SetCanResize(false);
    setWindowIcon(TJournalImages::FormIcon(false));

    lblDate = new QLabel(this);
    // The picker starts on today. Its "MMM yyyy" format shows only month and year, but date()
    // still carries a full date, and that full date goes to the report.
    DateTimePicker = new QDateEdit(QDate::currentDate(), this);
    DateTimePicker->setDisplayFormat(QStringLiteral("MMM yyyy"));
    DateTimePicker->setCalendarPopup(true);
    lblDate->setBuddy(DateTimePicker);

    // The two radio buttons share this group box as their parent, which makes them mutually
    // exclusive.
    RadJournalType = new QGroupBox(this);
    RadCompact = new QRadioButton(RadJournalType);
    RadDetailed = new QRadioButton(RadJournalType);
    // Compact is preselected. Only RadDetailed is read when the report runs.
    RadCompact->setChecked(true);
    auto *radios = new QVBoxLayout(RadJournalType);
    radios->addWidget(RadCompact);
    radios->addWidget(RadDetailed);

    BtnOK = new QPushButton(this);
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(this);

    auto *top = new QHBoxLayout;
    top->addWidget(lblDate);
    top->addWidget(DateTimePicker, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(RadJournalType);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize); // dialog border: not resizable

    connect(BtnOK, &QPushButton::clicked, this, &TJournalForm::RunReport);
    // Cancel only closes the form. A creator that set WA_DeleteOnClose, as the journal windows do,
    // then has it freed.
    connect(BtnCancel, &QPushButton::clicked, this, &QWidget::close);
    DesignLanguage();
}

void TJournalForm::DesignLanguage()
{
    setWindowTitle(GetLanguageText(433));
    RadCompact->setText(GetLanguageText(172));
    RadDetailed->setText(GetLanguageText(173));
    lblDate->setText(GetLanguageText(174));
    // The month names of the picker are those of the language the user chose.
    DateTimePicker->setLocale(GetLanguageLocale());
    BtnOK->setText(GetLanguageText(175));
    BtnCancel->setText(GetLanguageText(3));
}

void TJournalForm::RunReport()
{
    // A temporary report object is made on each click. Show gets this form as its owner, the
    // picked date and true when the detailed report is chosen.
    TMonthlyJournalReport(m_env, m_ui).Show(this, DateTimePicker->date(), RadDetailed->isChecked());
}
