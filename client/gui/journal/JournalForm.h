#pragma once

#include "client/faxserver/FaxServerEnvironment.h"

#include "commons_clients/forms/QuorvaneForm.h"

class IFaxServerUi;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The simple journal: the user picks a month and a report type; OK asks a version 4.1 or 5.0
// fax server for the month's report and opens it in the default program.
class TJournalForm : public TQuorvaneForm
{
    Q_OBJECT
public:
    TJournalForm(const TFaxServerEnvironment &environment, IFaxServerUi &ui, QWidget *parent = nullptr);

    void DesignLanguage();
    // The OK button.
    void RunReport();

    QDateEdit *DateTimePicker;
    QGroupBox *RadJournalType;
    QRadioButton *RadCompact;
    QRadioButton *RadDetailed;
    QLabel *lblDate;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;

private:
    TFaxServerEnvironment m_env;
    IFaxServerUi &m_ui;
};
