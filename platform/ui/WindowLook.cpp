#include "platform/ui/WindowLook.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTableView>
#include <QWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvane::ui {

void setDialogFrame(QWidget* dialog)
{
    Qt::WindowFlags flags = dialog->windowFlags();
    flags &= ~(Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMinMaxButtonsHint);
    flags |= Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    dialog->setWindowFlags(flags);
}

void showFocusFrames(QWidget* window)
{
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
        if (view->focusPolicy() == Qt::NoFocus)
            continue;
        view->setStyleSheet(view->styleSheet()
            + u"QAbstractItemView:focus { border: 1px solid palette(highlight); }"_s);
    }
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->focusPolicy() == Qt::NoFocus
            || !label->textInteractionFlags().testFlag(Qt::LinksAccessibleByKeyboard))
            continue;
        // The frame is there all along, so that the text does not move.
        label->setStyleSheet(label->styleSheet() + u"QLabel { border: 1px solid transparent; }"
                                                   u" QLabel:focus { border: 1px dotted palette(text); }"_s);
    }
}

void fitColumnsToHeadings(QTableView* table)
{
    QHeaderView* headings = table->horizontalHeader();
    const auto fit = [headings] {
        for (int column = 0; column < headings->count(); ++column) {
            headings->resizeSection(
                column, std::max(headings->sectionSize(column), headings->sectionSizeHint(column)));
        }
    };
    // Only when columns come: a model on its way out answers nothing.
    QObject::connect(headings, &QHeaderView::sectionCountChanged, headings, [fit](int before, int after) {
        if (after > before)
            fit();
    });
    fit();
}

void setPasswordEcho(QLineEdit* edit)
{
    edit->setEchoMode(QLineEdit::Password);
    // The style decides the character; a sheet of the box's own settles it
    // whatever skin (or none) the window has.
    edit->setStyleSheet(u"QLineEdit { lineedit-password-character: %1; }"_s.arg(int(PasswordCharacter)));
}

void nameControlsAfterLabels(QWidget* window)
{
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        QWidget* buddy = label->buddy();
        if (!buddy || !buddy->accessibleName().isEmpty() || label->text().trimmed().isEmpty())
            continue;
        QString name = label->text();
        name.replace(u"&&"_s, u"\x01"_s);
        name.remove(u'&');
        name.replace(u'\x01', u'&');
        buddy->setAccessibleName(name.trimmed());
    }
}

int widthForTitle(const QWidget* window, const QString& title)
{
    // The title bar's font is the window system's; the application's title
    // font (or, without one, the window's font in bold) is a close measure.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int height = metrics.height();
    // Room for the window menu icon and three buttons, each about a title-bar
    // height wide, and the margins around the text.
    const int buttons = 4 * (height + 8) + 24;
    Q_UNUSED(window);
    return metrics.horizontalAdvance(title) + buttons;
}

} // namespace corvane::ui
