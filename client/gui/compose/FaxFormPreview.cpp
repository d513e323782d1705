// The compose form's preview: the whole fax merged into one file and shown as PDF.

#include "client/compose/ComposeFormRules.h"
#include "client/compose/ComposeTexts.h"
#include "client/compose/FaxPreview.h"
#include "client/gui/compose/AttachmentDialogs.h"
#include "client/gui/compose/FaxForm.h"
#include "commons_clients/forms/messagebox/MessageBox.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "transports/core/AbstractTransportLayer.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>

namespace {

// Looks up a language text by its number; every caption, message and placeholder in this file is
// fetched through it.
QString text(int number) { return GetLanguageText(number); }

// Numbers of language texts for the preview's notices. The skipped-documents text takes the joined
// file names as its one argument, the template text takes a combo entry's name, and the not-made
// text is shown as it is.
constexpr int kSkippedDocumentsText = 306;
constexpr int kTemplateNotPrintedText = 90680;
constexpr int kPreviewNotMadeText = 90681;

} // namespace

void TFaxForm::BuildMergeFields(TPreviewFields &fields)
{
    const TFaxMessageConverter order = BuildFaxMessageConverter(true);
    fields.Set(QStringLiteral("SenderName"), order.senderName);
    fields.Set(QStringLiteral("SenderCompany"), order.senderCompany);
    fields.Set(QStringLiteral("SenderTelephone"), order.senderTelephone);
    fields.Set(QStringLiteral("SenderFax"), order.senderFax);
    fields.Set(QStringLiteral("Subject"), TComposeFormRules::FieldText(m_ui.TxtSubject->text(), text(427)));
    // a rich body is merged with its formatting from the body file
    const bool richBody = GetFaxBodyTextStyle() == 1 && !order.bodytext.isEmpty() && QFileInfo(order.bodytext).isFile();
    // When any of the three checks fails, bodytext is merged as plain text. So a rich body style
    // whose file is missing still gives a preview.
    fields.Set(QStringLiteral("BodyText"), order.bodytext, richBody);
    fields.Set(QStringLiteral("ReceiverName"), order.receiverName);
    fields.Set(QStringLiteral("ReceiverCompany"), order.receiverCompany);
    fields.Set(QStringLiteral("ReceiverTelephone"), order.receiverTelephone);
    fields.Set(QStringLiteral("Pages"), QStringLiteral("??"));
    // The receiver fax is the numbers typed in the form, not order.receiverFax.
    fields.Set(QStringLiteral("ReceiverFax"), GetTypedNumbers());
    // the date is written as the program's language writes it, as the cover sheet's labels are
    fields.Set(QStringLiteral("CreationTime"), GetLanguageLocale().toString(now().date(), QLocale::ShortFormat));
    fields.Set(QStringLiteral("SenderEMail"), order.SenderID);
}

// Each listed file is removed and the list is emptied; a remove that fails is not checked.
void TFaxForm::removePreviewFiles()
{
    for (const QString &file : std::as_const(m_previewFiles))
        QFile::remove(file);
    m_previewFiles.clear();
}

void TFaxForm::showPreview(const QString &pdf) { attachmentDialogs().ShowPdf(this, pdf, _ShowDialogs); }

void TFaxForm::PreviewActionExecute()
{
    // the recipients as they will be sent, also while the edit takes a new entry
    m_recipientsEntry->commitRecipientsEdit();
    // A viewer shows the earlier preview from its own open file or rendered pages: the new one
    // takes its place and its numbers.
    removePreviewFiles();
    m_ui.PreviewAction->setEnabled(false);
    setEnabled(false);
    ShowSendWait(text(305));
    // Every exit after this point calls finish once. It undoes the wait box, the override cursor
    // set just below and both disablings; a return that skipped it would leave the form disabled
    // under a wait cursor.
    const auto finish = [this] {
        CloseSendWait();
        QApplication::restoreOverrideCursor();
        m_ui.PreviewAction->setEnabled(true);
        setEnabled(true);
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);

    TFaxPreview::Input in;
    const QString work = _host.WorkFolder();
    in.workFolder = work;
    in.templatesFolder = _host.TemplatesFolder();
    QStringList fetched;
    bool messageRead = false;
    // Incomplete entries are left out, such as the message entry ViewFax inserts for a sent fax.
    // Local entries are passed by path, and the rest are fetched from the stored message into the
    // work folder.
    for (const TAttachmentEntry &entry : m_attachments->List().Entries()) {
        if (!entry.complete)
            continue;
        if (entry.IsLocal()) {
            in.documents << entry.FullPath();
            continue;
        }
        // documents of a stored message can be fetched only from GroupWise
        if (!_transportLayer || _transportLayer->GetConnectionType() != GWConnection) {
            finish();
            return;
        }
        // The stored mail is read once, on the first document that has to be fetched. The read
        // mail is only used to hand the fax to the viewer when its cover sheet is gone.
        if (!messageRead) {
            QVariant mail;
            TErrorObject error;
            bool blockBrowseFaxes = false;
            if (!_transportLayer->GetMailById(_currentMessageId, _accountID, mail, error, blockBrowseFaxes)) {
                finish();
                if (_ShowDialogs)
                    ShowSystemMessageBox(this, text(ComposeTexts::kSendError), error.FErrorMessage,
                                         TMessageIcon::Error);
                return;
            }
            // without its cover sheet the fax cannot be put together again: the viewer shows it as sent
            if (!TFaxPreview::TemplateFileExists(_host.TemplatesFolder(), selectedId(m_ui.cmbTemplate))) {
                finish();
                _host.ShowSentFaxInViewer(mail, _accountID);
                return;
            }
            messageRead = true;
        }
        // A '?' in the caption becomes '_', so "Offer?.pdf" is saved as "Offer_.pdf" in the work
        // folder. A file already there under that name is removed first.
        const QString target = QDir(work).filePath(QString(entry.caption).replace(QLatin1Char('?'), QLatin1Char('_')));
        QFile::remove(target);
        TErrorObject error;
        if (!_transportLayer->SaveAttachmentFromMail(_currentMessageId, entry.caption, target, error)) {
            finish();
            if (_ShowDialogs)
                ShowSystemMessageBox(this, text(ComposeTexts::kSendError), error.FErrorMessage, TMessageIcon::Error);
            return;
        }
        fetched << target;
        in.documents << target;
    }

    TPreviewFields fields;
    BuildMergeFields(fields);
    in.coverSheetId = selectedId(m_ui.cmbTemplate);
    // The first two template entries both count as no cover sheet, while only the first enclosure
    // entry means none.
    in.hasCoverSheet = m_ui.cmbTemplate->currentIndex() > 1;
    in.enclosureId = selectedId(m_ui.cmbEnclosure);
    in.hasEnclosure = m_ui.cmbEnclosure->currentIndex() > 0;

    // Each filled template is rendered by the host's RenderDocument.
    TFaxPreview preview([this](const QString &filled) { return _host.RenderDocument(filled); });
    const TFaxPreview::Result result = preview.Run(in, fields);
    // The TIFF and the PDF beside it are kept for the next preview's removePreviewFiles. For
    // example, "/work/a.b.tiff" also records "/work/a.b.pdf", since completeBaseName keeps "a.b".
    if (!result.tiff.isEmpty()) {
        m_previewFiles << result.tiff;
        m_previewFiles << QFileInfo(result.tiff)
                              .dir()
                              .filePath(QFileInfo(result.tiff).completeBaseName() + QStringLiteral(".pdf"));
    }
    // The fetched copies are removed once the preview has read them, whether or not it succeeded.
    for (const QString &file : std::as_const(fetched))
        QFile::remove(file);
    // The form is enabled again before any box below is shown.
    finish();

    if (!result.skipped.isEmpty() && _ShowDialogs) {
        QStringList names;
        for (const QString &file : result.skipped)
            names << QFileInfo(file).fileName();
        ShowSystemMessageBox(this, text(263),
                             FormatText(text(kSkippedDocumentsText), {names.join(QStringLiteral(", "))}),
                             TMessageIcon::Information);
    }
    if (!result.pdf.isEmpty()) {
        showPreview(result.pdf);
    } else if (_ShowDialogs) {
        QString reason = text(kPreviewNotMadeText);
        // The cover sheet combo is named only when there is a cover sheet and its id is the failed
        // one. With cover sheet 5 and failed id 7, the enclosure combo's text is shown.
        if (result.renderingFailed) {
            const QComboBox *list =
                in.hasCoverSheet && result.failedTemplateId == in.coverSheetId ? m_ui.cmbTemplate : m_ui.cmbEnclosure;
            reason = FormatText(text(kTemplateNotPrintedText), {list->currentText()});
        }
        ShowSystemMessageBox(this, text(ComposeTexts::kSendError), reason, TMessageIcon::Error);
    }
}
