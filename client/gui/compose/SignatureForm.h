#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TRichTextEditor;

// The signature editor: one RTF file per signature in the signatures folder, named after the
// signature.
class TSignatureFrm : public QDialog
{
    Q_OBJECT

public:
    explicit TSignatureFrm(QWidget *owner);

    // The signature being edited; empty for a new one.
    QString SignatureName() const { return _signName; }
    void SetSignatureName(const QString &name) { _signName = name; }

    // Saves the signature and closes with OK; stays open when the user keeps an existing
    // signature of the same name, or the file cannot be written.
    void UbtnSaveClick();

    TRichTextEditor *RETxtFax = nullptr;
    QLineEdit *eSignName = nullptr;
    QLabel *lblSignName = nullptr;
    QCheckBox *chbDefault = nullptr;
    QPushButton *UbtnSave = nullptr, *UbtnCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void FormShow();

    QString _signName;
    QString m_proposal;
    bool m_editing = false;
};
