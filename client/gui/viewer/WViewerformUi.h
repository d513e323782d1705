/*
 * Holds plain pointers to every control of the fax viewer, all null until Build creates them on a
 * form. The widgets are parented to the form, so they go with it and this struct deletes nothing.
 * The forward declarations keep the widget headers out of every file that includes this one.
 */
#pragma once

#include <QList>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QStackedWidget;
class QStatusBar;
class QTreeWidget;
class QWidget;
class TFaxBitBtn;
class TFaxPageView;

// The controls of the fax viewer, built in one place.
struct TWViewerformUi
{
    // Columns of the attachment list; the last two stay hidden.
    enum TColumn { ColName = 0, ColSize = 1, ColType = 2, ColFolder = 3, ColPath = 4 };

    TFaxBitBtn *btnReply = nullptr;
    TFaxBitBtn *BtnForward = nullptr;
    TFaxBitBtn *BtnDelete = nullptr;
    TFaxBitBtn *btnPrevMsg = nullptr;
    TFaxBitBtn *btnNextMsg = nullptr;
    TFaxBitBtn *btnBrowseFaxesButton = nullptr;
    TFaxBitBtn *btnZoom = nullptr;
    QWidget *pnlTop = nullptr;
    QPlainTextEdit *MemoBodyText = nullptr;
    QStackedWidget *pnlMiddle = nullptr;
    // The pages of the shown attachment.
    TFaxPageView *WebBrowser1 = nullptr;
    QPlainTextEdit *MemoMessage = nullptr;
    // The columns are indexed by TColumn. Cells in the hidden folder and path columns still hold
    // data that code can read.
    QTreeWidget *lvAttachments = nullptr;
    QStatusBar *StatusBar = nullptr;

    QMenuBar *MainMenu = nullptr;
    QMenu *MnuDatei = nullptr;
    QAction *Drucken1 = nullptr;
    QMenu *mnuAktionen = nullptr;
    QAction *mnuDelete = nullptr;

    QMenu *PopupMenuAttachments = nullptr;
    QAction *MenuItemView = nullptr;
    QAction *MenuItenOpenWith = nullptr;
    QAction *Separator1 = nullptr;
    QAction *MenuItemSave = nullptr;
    QAction *mnuSaveasPDF = nullptr;
    // The four view-style actions below are checkable and mutually exclusive. Big icons start
    // checked.
    QMenu *mnuSymbolView = nullptr;
    QAction *mnuAtt_IconBig = nullptr;
    QAction *mnuAtt_IconSmall = nullptr;
    QAction *mnuAtt_IconList = nullptr;
    QAction *mnuAtt_IconDetail = nullptr;

    void Build(QWidget *form);
};
