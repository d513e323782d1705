#pragma once

#include "client/compose/Recipient.h"
#include "client/compose/RecipientTaking.h"
#include "commons_clients/forms/QuorvaneForm.h"
#include "commons_clients/records/ErrorObject.h"
#include "commons_clients/records/SharedTypes.h"
#include "transports/addressbooks/AddressBookEntries.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TAbstractTransportLayer;

// The modal recipient picker: the entries of one address book of the current mail transport in a
// sortable tree, a search by the start of a field, and the list of chosen recipients.
class TfrmFaxEmpfaenger : public TQuorvaneForm
{
    Q_OBJECT
public:
    TfrmFaxEmpfaenger(QWidget *owner, TAbstractTransportLayer *transportLayer);
    // Remembers the selected book for the next time.
    ~TfrmFaxEmpfaenger() override;

    TRecipientsList Recipients() const;
    void SetRecipients(const TRecipientsList &recipients);
    void LoadDataFromServer();
    void RefreshAddressBookVisualisation();
    void DesignLanguage();

    // How an entry with several numbers gets one; the selection window unless replaced.
    void SetChooseNumber(TRecipientTaking::TChooseNumber chooseNumber) { m_chooseNumber = std::move(chooseNumber); }
    // Takes the selected entries of the tree into the chosen list (drag, double click, Enter).
    void TakeSelectedEntries();
    // Selects every entry whose search value starts with the text.
    void SelectMatching(const QString &typed);

    QComboBox *Books() const { return cboBooks; }
    QLineEdit *Filter() const { return txtFilter; }
    QComboBox *SearchField() const { return cboSearch; }
    QTreeWidget *Entries() const { return vstABEntries; }
    QTreeWidget *Chosen() const { return UlvSelectedFaxes; }
    QPushButton *RemoveButton() const { return cmdRemove; }
    QPushButton *OkButton() const { return btnOk; }
    int CurrentAddressBookIndex() const { return currentAddressBookIndex; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillBooks();
    void bookChanged(int index);
    bool loadEntries(TErrorObject &error);
    void buildColumns();
    void toggleColumn(const QString &caption, bool on);
    void filterEdited(const QString &text);
    void filterReturn();
    void removeSelected();
    void paintChosenState();
    void addChosen(const TRecipient &recipient, const QString &caption, int imageIndex);
    QString columnText(int number) const;
    QStringList numbersOf(const TAddressBookEntry &entry) const;
    TAddressBookEntryPtr entryOf(const QTreeWidgetItem *item) const;

    int currentAddressBookIndex = 0;
    TAbstractTransportLayer *_transportLayer;
    qint32 fSelectionField;
    qint32 fSelectionFieldDefault;
    QString fSelectionFieldLocalName;
    bool bASCII = false;
    TAddressBookEntries AddressBookEntries;
    TAddressBookFieldNames addressBookFieldNames;
    QStringList m_columns;
    TRecipientTaking::TChooseNumber m_chooseNumber;

    QLabel *lblBooks;
    QLabel *lblFilter;
    QLabel *lblMarkiert;
    QComboBox *cboBooks;
    QLineEdit *txtFilter;
    QComboBox *cboSearch;
    QTreeWidget *vstABEntries;
    QTreeWidget *UlvSelectedFaxes;
    QPushButton *cmdRemove;
    QPushButton *btnOk;
    QPushButton *btnCancel;
    QMenu *pmListHeader;
};
