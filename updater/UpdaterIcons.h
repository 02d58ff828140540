#pragma once
// The pictures of the updater, drawn at start-up: the icon set of the
// notification area (21 icons of 16 by 16 pixels), the program icon, and the
// popup's banner and close pictures.
#include <QIcon>
#include <QList>
#include <QPixmap>

namespace corvane::updater {

// Icon 0: the normal icon; 1 to 16: the normal icon with a level bar of
// growing height; 17 to 20: four frames of a short animation.
inline constexpr int IconCount = 21;
inline constexpr int FirstLevelIcon = 1;
inline constexpr int FirstAnimationIcon = 17;

QList<QIcon> makeTrayIcons();
QIcon programIcon();
QPixmap popupBanner(const QSize& size, qreal devicePixelRatio);
QIcon closeIcon();

} // namespace corvane::updater
