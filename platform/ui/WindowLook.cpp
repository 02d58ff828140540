#include "platform/ui/WindowLook.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStyle>
#include <QTableView>
#include <QWidget>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace corvane::ui {

namespace {

// A table's record indicator whose width is that of its first and last row
// numbers (the numbers between have no more digits than the last). The plain
// header measures the first and the last hundred rows whenever rows come,
// which is the bulk of laying out a table that hands out its rows in steps.
class RecordIndicator : public QHeaderView
{
public:
    explicit RecordIndicator(QWidget* parent)
        : QHeaderView(Qt::Vertical, parent)
    {
        // As the table's own vertical header.
        setSectionsClickable(true);
        setHighlightSections(true);
    }

    QSize sizeHint() const override
    {
        const int rows = count();
        if (rows == 0)
            return QHeaderView::sizeHint();
        QSize hint = sectionSizeFromContents(0);
        if (rows > 1)
            hint = hint.expandedTo(sectionSizeFromContents(rows - 1));
        return hint;
    }
};

// Draws a cell of one line of plain text. The style draws the cell's
// background, selection and focus as for any item, and the text is laid out
// once; the plain delegate lays it out three times (to size it, to elide it
// and to draw it), which is most of the time a grid takes to paint.
class SingleLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const auto plain = QStyleOptionViewItem::ViewItemFeatures(QStyleOptionViewItem::HasDisplay)
            | QStyleOptionViewItem::Alternate;
        if ((cell.features & ~plain) || cell.state.testFlag(QStyle::State_Editing)
            || cell.text.contains(QChar::LineSeparator)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QWidget* widget = cell.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        const QString text = std::exchange(cell.text, QString());
        cell.features &= ~QStyleOptionViewItem::HasDisplay;
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        if (text.isEmpty())
            return;
        // The colours, margins and elision of the styles' own item text.
        QPalette::ColorGroup group = cell.state.testFlag(QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !cell.state.testFlag(QStyle::State_Active))
            group = QPalette::Inactive;
        const QPalette::ColorRole role
            = cell.state.testFlag(QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect room = cell.rect.adjusted(margin, 0, -margin, 0);
        painter->save();
        painter->setFont(cell.font);
        painter->setPen(cell.palette.color(group, role));
        painter->drawText(room, int(QStyle::visualAlignment(cell.direction, cell.displayAlignment)) | Qt::TextSingleLine,
            cell.fontMetrics.elidedText(text, cell.textElideMode, room.width()));
        painter->restore();
    }
};

} // namespace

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

void setUniformRows(QTableView* table)
{
    auto* indicator = new RecordIndicator(table);
    table->setVerticalHeader(indicator);
    indicator->setDefaultSectionSize(table->fontMetrics().height() + 6);
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    table->setItemDelegate(new SingleLineDelegate(table));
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
