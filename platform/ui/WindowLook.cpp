#include "platform/ui/WindowLook.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCache>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QStyle>
#include <QTableView>
#include <QWidget>
#include <QtMath>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace corvane::ui {

namespace {

// A table's record indicator whose width is that of its first and last row
// numbers (the numbers between have no more digits than the last). The plain
// header measures the first and the last hundred rows whenever rows come,
// which is the bulk of laying out a table that hands out its rows in steps.
// The width is kept until the number of rows, the font or the style changes.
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
        if (rows != m_hintRows) {
            m_hint = sectionSizeFromContents(0);
            if (rows > 1)
                m_hint = m_hint.expandedTo(sectionSizeFromContents(rows - 1));
            m_hintRows = rows;
        }
        return m_hint;
    }

    void setModel(QAbstractItemModel* model) override
    {
        m_hintRows = -1;
        QHeaderView::setModel(model);
    }

protected:
    bool event(QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::Polish:
        case QEvent::LocaleChange:
            m_hintRows = -1;
            break;
        default:
            break;
        }
        return QHeaderView::event(e);
    }

private:
    mutable QSize m_hint;
    mutable int m_hintRows = -1; // the number of rows m_hint was measured for
};

// Cell texts laid out for drawing, shared by every grid of the program: a
// grid paints the same texts again whenever it repaints, scrolls back or is
// opened again, and laying a text out (shaping its glyphs) is most of what
// painting a cell costs. Each text is kept with the font it was laid out in.
class CellTexts
{
public:
    struct Text
    {
        QFont font;
        QStaticText layout;
        qreal width = 0;
    };

    const Text& get(const QString& text, const QFont& font)
    {
        if (Text* known = m_texts.object(text); known && known->font == font)
            return *known;
        auto* made = new Text { font, QStaticText(text), 0 };
        made->layout.setTextFormat(Qt::PlainText);
        made->layout.setPerformanceHint(QStaticText::ModerateCaching);
        made->layout.prepare(QTransform(), font);
        made->width = made->layout.size().width();
        m_texts.insert(text, made);
        return *m_texts.object(text);
    }

private:
    // A few screens of cells of every grid that is open.
    QCache<QString, Text> m_texts { 4096 };
};

CellTexts* g_cellTexts = nullptr;

CellTexts& cellTexts()
{
    if (!g_cellTexts) {
        g_cellTexts = new CellTexts;
        // The layouts hold fonts, which go with the application.
        qAddPostRoutine([] {
            delete g_cellTexts;
            g_cellTexts = nullptr;
        });
    }
    return *g_cellTexts;
}

// Draws a cell of one line of plain text. The style draws the cell's
// background, selection and focus as for any item; the text is drawn from
// its kept layout (see CellTexts), and elided only when it does not fit.
// The plain delegate lays each text out three times on every paint (to size
// it, to elide it and to draw it).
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
        // Text of its own alignment or direction, several lines or an editor: as
        // the plain delegate draws it.
        if ((cell.features & ~plain) || cell.state.testFlag(QStyle::State_Editing)
            || cell.displayAlignment != (Qt::AlignLeft | Qt::AlignVCenter) || cell.direction != Qt::LeftToRight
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
        if (room.width() <= 0)
            return;
        const CellTexts::Text* shown = &cellTexts().get(text, cell.font);
        if (shown->width > room.width() && cell.textElideMode != Qt::ElideNone) {
            const QString elided = cell.fontMetrics.elidedText(text, cell.textElideMode, room.width());
            if (elided.isEmpty())
                return;
            shown = &cellTexts().get(elided, cell.font);
        }
        // Placed as the styles place an item's line: its whole-pixel size
        // aligned in the room.
        const QSizeF size = shown->layout.size();
        const QRect placed = QStyle::alignedRect(cell.direction, cell.displayAlignment,
            QSize(qCeil(shown->width), qCeil(size.height())), room);
        painter->save();
        // Cut at the cell's edge as the style's item text is (an elided text
        // that does not fit even as its first letter and "...").
        if (placed.width() > room.width() || placed.height() > room.height())
            painter->setClipRect(room, Qt::IntersectClip);
        painter->setFont(cell.font);
        painter->setPen(cell.palette.color(group, role));
        painter->drawStaticText(placed.topLeft(), shown->layout);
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
