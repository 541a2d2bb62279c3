// One main for every test program: it makes the Qt application object the area needs
// (core, GUI or widgets, chosen at build time) before running the tests.
#include <gtest/gtest.h>

#if defined(BRISMA_TEST_WIDGETS)
#include <QApplication>
using TestApp = QApplication;
#elif defined(BRISMA_TEST_GUI)
#include <QGuiApplication>
using TestApp = QGuiApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

// Read by LeakSanitizer in sanitizer builds: libx265 keeps one allocation of its own until exit, and
// OpenSSL keeps the per-thread state of the pool threads libcurl ran on, which outlive the test.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libx265.so\n"
           "leak:libcrypto.so\n";
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Tests never need a display, and find the build's programs and resources unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef BRISMA_TEST_RESOURCES
    if (qEnvironmentVariableIsEmpty("BRISMA_RESOURCES"))
        qputenv("BRISMA_RESOURCES", BRISMA_TEST_RESOURCES);
#endif
#ifdef BRISMA_TEST_BIN
    if (qEnvironmentVariableIsEmpty("BRISMA_BIN"))
        qputenv("BRISMA_BIN", BRISMA_TEST_BIN);
#endif
    TestApp app(argc, argv);
    return RUN_ALL_TESTS();
}
