#pragma once
// The about box: the version of the running program file, a slowly scrolling
// credits text and the maker's contact lines. It is never skinned (tag 99),
// so it is made without a parent window and centres itself on its owner.
#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QString>

class QLabel;
class QFrame;
class QPushButton;
class QTextBrowser;
class QTimer;

struct TAboutInfo
{
    // The program file whose version is shown (the running one when empty).
    QString programFile;
    // The product's web address shown in the box, and the online help page
    // that clicking it opens.
    QString webSite;
    QString helpUrl;
    QString supportEmail;
    QString telephone;
};

class TfrmAbout : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ScrollInterval = 50; // milliseconds per scroll step
    // Free room on each side of the rights notice.
    static constexpr int RightsMargin = 4;
    // The colour of the credits' sub-headings: a sky blue that reads on white.
    static inline const QColor SubHeadingColor { 0x1A, 0x6E, 0x9E };

    TfrmAbout(TAboutInfo info, QWidget* owner = nullptr);
    ~TfrmAbout() override;

    // Shows the box modally over owner and frees it.
    static int ShowAbout(QWidget* owner, TAboutInfo info);

    // The version text "a.b.c.d" of a program file; "0.0.0.0" without a stamp.
    static QString VersionText(const QString& programFile);

    // One tick of the credits: one step up, or back to the top at the end.
    void Timer1Timer();
    void lblWebSiteClick();
    void lblEmailClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitRightsLine();
    void buildCredits();

    TAboutInfo m_info;
    QPointer<QWidget> m_owner;
    QLabel* Image1 = nullptr;
    QLabel* lblVersion = nullptr;
    QTextBrowser* rchvwAbout = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* lblRights = nullptr;
    QLabel* lblWebSite = nullptr;
    QLabel* lblEmail = nullptr;
    QLabel* lblTel = nullptr;
    QPushButton* btnOK = nullptr;
    QTimer* Timer1 = nullptr;
};
