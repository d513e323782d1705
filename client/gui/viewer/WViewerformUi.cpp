/*
 * Builds the fax viewer's controls onto the given form, top to bottom: a menu bar, a row of seven
 * square icon buttons, a top panel holding a hidden read-only text box, a vertical splitter with a
 * page stack over the attachment list, and a status bar. Every caption, menu and action text is
 * created empty here. The attachment popup menu is only created, not shown. Its four view-style
 * actions form one exclusive group, with the big-icon style checked at start. Build must run
 * before any member pointer is used, since they all start null.
 */
#include "client/gui/viewer/WViewerformUi.h"

#include "client/gui/widgets/FaxBitBtn.h"
#include "client/gui/widgets/FaxPageView.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The pressed-look image for a bar button is a translucent dark rounded square with a 1 px
// outline. It is inset 1.5 px so the pen stays inside the 40x40 image. The transparent fill keeps
// the corners see-through over the bevel.
QImage pressedOverlay()
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x2F, 0x34, 0x36, 160), 1));
    painter.setBrush(QColor(0x2F, 0x34, 0x36, 40));
    painter.drawRoundedRect(QRectF(1.5, 1.5, 37, 37), 4, 4);
    return image;
}

// Each bar button is 40x40 and shows no text. The style's standard icon is its normal image and
// the shared overlay is its pressed image. The object name makes the button findable by name.
TFaxBitBtn *barButton(QWidget *parent, const char *name, QStyle::StandardPixmap icon)
{
    auto *button = new TFaxBitBtn(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->SetShowText(false);
    // The icon is rendered at 24x24 and turned into a QImage because the button takes images. The
    // button derives its greyed twin from this image.
    button->SetPNGImage1(parent->style()->standardIcon(icon).pixmap(24, 24).toImage());
    button->SetPNGImage2(pressedOverlay());
    button->setFixedSize(40, 40);
    return button;
}

} // namespace

void TWViewerformUi::Build(QWidget *form)
{
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);

    MainMenu = new QMenuBar(form);
    MnuDatei = MainMenu->addMenu(QString());
    Drucken1 = MnuDatei->addAction(QString());
    mnuAktionen = MainMenu->addMenu(QString());
    mnuDelete = mnuAktionen->addAction(QString());
    layout->setMenuBar(MainMenu);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(2);
    btnReply = barButton(form, "btnReply", QStyle::SP_ArrowBack);
    BtnForward = barButton(form, "BtnForward", QStyle::SP_ArrowForward);
    BtnDelete = barButton(form, "BtnDelete", QStyle::SP_TrashIcon);
    btnPrevMsg = barButton(form, "btnPrevMsg", QStyle::SP_MediaSeekBackward);
    btnNextMsg = barButton(form, "btnNextMsg", QStyle::SP_MediaSeekForward);
    btnBrowseFaxesButton = barButton(form, "btnBrowseFaxesButton", QStyle::SP_FileDialogDetailedView);
    btnZoom = barButton(form, "btnZoom", QStyle::SP_FileDialogContentsView);
    // Previous and next start disabled; nothing in this builder enables them.
    btnPrevMsg->setEnabled(false);
    btnNextMsg->setEnabled(false);
    // The order of this list is the left-to-right order of the buttons. The stretch after them
    // keeps the row packed to the left.
    for (TFaxBitBtn *button : {btnReply, BtnForward, BtnDelete, btnPrevMsg, btnNextMsg, btnBrowseFaxesButton, btnZoom})
        bar->addWidget(button);
    bar->addStretch();
    layout->addLayout(bar);

    pnlTop = new QWidget(form);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    // Auto-fill makes the panel paint its palette background instead of showing the form through
    // it.
    pnlTop->setAutoFillBackground(true);
    MemoBodyText = new QPlainTextEdit(pnlTop);
    MemoBodyText->setReadOnly(true);
    MemoBodyText->hide();
    layout->addWidget(pnlTop);

    auto *splitter = new QSplitter(Qt::Vertical, form);
    // The stack holds the page view and a plain text box, one at a time. The page view is shown
    // first.
    pnlMiddle = new QStackedWidget(splitter);
    WebBrowser1 = new TFaxPageView(pnlMiddle);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    MemoMessage = new QPlainTextEdit(pnlMiddle);
    MemoMessage->setObjectName(QStringLiteral("MemoMessage"));
    MemoMessage->setReadOnly(true);
    pnlMiddle->addWidget(WebBrowser1);
    pnlMiddle->addWidget(MemoMessage);
    pnlMiddle->setCurrentWidget(WebBrowser1);

    lvAttachments = new QTreeWidget(splitter);
    lvAttachments->setObjectName(QStringLiteral("lvAttachments"));
    // The five columns match TColumn in the header. ExtendedSelection lets several attachments be
    // selected at once, with whole rows highlighted.
    lvAttachments->setColumnCount(5);
    lvAttachments->setRootIsDecorated(false);
    lvAttachments->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvAttachments->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With a custom policy the list only emits customContextMenuRequested. The popup built below
    // appears only where that signal is handled.
    lvAttachments->setContextMenuPolicy(Qt::CustomContextMenu);
    lvAttachments->setColumnHidden(ColFolder, true);
    lvAttachments->setColumnHidden(ColPath, true);
    lvAttachments->setColumnWidth(ColName, 260);
    lvAttachments->setColumnWidth(ColSize, 100);
    lvAttachments->setIconSize(QSize(32, 32));
    splitter->addWidget(pnlMiddle);
    splitter->addWidget(lvAttachments);
    // Extra height is shared 5 to 1, so growing the window by 60 px gives the pages 50 px and the
    // list 10 px.
    splitter->setStretchFactor(0, 5);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    StatusBar = new QStatusBar(form);
    StatusBar->setSizeGripEnabled(false);
    layout->addWidget(StatusBar);

    PopupMenuAttachments = new QMenu(form);
    MenuItemView = PopupMenuAttachments->addAction(QString());
    MenuItenOpenWith = PopupMenuAttachments->addAction(QString());
    Separator1 = PopupMenuAttachments->addSeparator();
    MenuItemSave = PopupMenuAttachments->addAction(QString());
    mnuSaveasPDF = PopupMenuAttachments->addAction(QString());
    PopupMenuAttachments->addSeparator();
    mnuSymbolView = PopupMenuAttachments->addMenu(QString());
    // An action group is exclusive by default, so checking one view style unchecks the other
    // three.
    auto *styles = new QActionGroup(form);
    // Looping over pointers to the members lets one loop assign each of the four actions.
    for (QAction **item : {&mnuAtt_IconBig, &mnuAtt_IconSmall, &mnuAtt_IconList, &mnuAtt_IconDetail}) {
        *item = mnuSymbolView->addAction(QString());
        (*item)->setCheckable(true);
        styles->addAction(*item);
    }
    mnuAtt_IconBig->setChecked(true);
}
