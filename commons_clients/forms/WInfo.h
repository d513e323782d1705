#pragma once

#include <QDialog>
#include <QUrl>

#include <functional>

class QLabel;
class QToolButton;

// Four parts of a program's version, as "6.1.26.0".
struct TFileVersion
{
    int major = 0;
    int minor = 0;
    int release = 0;
    int build = 0;
};

// The about box: the product picture, the program's version, the maker's notice and a link to the
// maker's web site. Shown modally through ShowModal() (DialogPresenter.h); Enter or its close
// button closes it.
class TWInfo : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 394;
    static constexpr int kHeight = 199;

    // Reads the program's version; false when it cannot be read.
    using TVersionReader = std::function<bool(TFileVersion &)>;
    using TUrlOpener = std::function<void(const QUrl &)>;

    // Without a reader the version comes from the application's version text ("6.1.26.0").
    explicit TWInfo(QWidget *owner = nullptr, TVersionReader versionReader = {}, TUrlOpener urlOpener = {});

    QString VersionText() const;
    QString NoticeText() const;
    QLabel *LinkLabel() const { return m_lblLink; }
    QToolButton *CloseButton() const { return m_btnClose; }
    void OpenWebSite() const;

    static QUrl WebSite();
    // "Version %d.%d (Build %d)" of major, minor and release; the build number is not shown.
    static QString FormatVersion(const TFileVersion &version);
    // Parses "a.b.c.d" (missing trailing parts count 0); false for anything else.
    static bool ParseVersion(const QString &text, TFileVersion &version);

public slots:
    void reject() override {}

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_background;
    QLabel *m_lblVersion;
    QLabel *m_lblNotice;
    QLabel *m_lblLink;
    QToolButton *m_btnClose;
    TUrlOpener m_urlOpener;
};
