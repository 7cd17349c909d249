#pragma once

// The main() of a test program whose widgets other programs read through the accessibility bus on the
// test desktop's X server. Qt puts its widgets on the bus only when told so before the application is
// made.

#include <QApplication>
#include <QTest>

#define TALVO_ACCESSIBLE_TEST_MAIN(TestClass)                                                                \
    int main(int argc, char** argv) {                                                                        \
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");                                                    \
        qputenv("QT_QPA_PLATFORM", "xcb");                                                                   \
        QApplication app(argc, argv);                                                                        \
        TestClass test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
