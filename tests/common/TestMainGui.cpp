// GoogleTest entry point for widget tests: a QApplication on whatever platform
// the environment names (CTest sets QT_QPA_PLATFORM=offscreen).
#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
