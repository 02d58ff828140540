#pragma once
// The message boxes of the client shell, all shown through the platform's
// message box seam (so that tests answer them in advance).
#include <QString>

class QWidget;

namespace corvane::shell {

// Error icon, OK; titled with the application's title.
void showErrorBox(QWidget* parent, const QString& text);
// Warning icon, OK.
void showWarningBox(QWidget* parent, const QString& text);
// Information icon, OK.
void showInformationBox(QWidget* parent, const QString& text);
// OK, titled "Server Error" (error icon) or "Server Message" (information icon).
void showServerMessageBox(QWidget* parent, bool isError, const QString& text);

} // namespace corvane::shell
