/*
 * Builds the dialog banner: a centred, raised panel with a bold caption 1.35 times the label's
 * default size, coloured from the palette's highlight pair so it follows the current style.
 */
#include "client/shell/DialogLook.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace corvane::shell {

QLabel* makeBanner(QWidget* parent, const QString& objectName)
{
    auto* banner = new QLabel(parent);
    banner->setObjectName(objectName);
    banner->setAlignment(Qt::AlignCenter);
    banner->setMargin(12);
    banner->setAutoFillBackground(true);
    banner->setFrameShape(QFrame::StyledPanel);
    banner->setFrameShadow(QFrame::Raised);
    QFont font = banner->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.35);
    banner->setFont(font);
    QPalette palette = banner->palette();
    // The highlight colours become background and text, and autoFillBackground makes the label
    // paint that background across its whole width.
    palette.setColor(QPalette::Window, palette.color(QPalette::Highlight));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
    banner->setPalette(palette);
    return banner;
}

} // namespace corvane::shell
