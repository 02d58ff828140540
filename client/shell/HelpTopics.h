#pragma once
// Help by context number. Each window carries its help context in the dynamic
// property "helpContext" (19 the main window, 7 the login, 6 the sign-up, ...);
// F1 opens the topic "Help/topic-<N>.html" of the program folder for the
// nearest window that has one, through the shell, and the help index when
// there is no such topic.
#include <QObject>
#include <QString>

class QWidget;

namespace corvane::shell {

inline constexpr const char* HelpContextProperty = "helpContext";

void setHelpContext(QWidget* window, int context);
// The context of the widget or of the nearest parent that has one; 0 for none.
int helpContextOf(const QWidget* widget);

QString helpIndexPath(const QString& programDir);
// The topic file of the context, or the index when that topic is not installed.
QString helpTopicPath(const QString& programDir, int context);

// Opens the topic through the shell; nothing is reported when that fails.
void showHelpContext(const QString& programDir, int context);

// Watches the application's key presses for F1.
class HelpKeyFilter : public QObject
{
    Q_OBJECT

public:
    HelpKeyFilter(QString programDir, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_programDir;
};

} // namespace corvane::shell
