#pragma once

// The tests of one area build into one executable (cmake/QuenmarHelpers.cmake, quenmar_add_test),
// whose shared main (test_main.cpp) runs the test named by its first argument. Each test names
// its class with one of these macros instead of QTEST_MAIN and its variants; the macro registers
// the test under its unit name (QUENMAR_TEST_UNIT, defined for the test's sources by
// quenmar_add_test) and runs it as the QTest macro of the same name would:
//   QUENMAR_TEST_MAIN(Class)          a QGuiApplication, as QTEST_MAIN with Qt GUI,
//   QUENMAR_TEST_GUILESS_MAIN(Class)  a QCoreApplication, as QTEST_GUILESS_MAIN,
//   QUENMAR_TEST_APPLESS_MAIN(Class)  no application object, as QTEST_APPLESS_MAIN,
//   QUENMAR_TEST_CUSTOM_MAIN(function) a test with a start of its own: `function` has main's
//                                      signature and is called with the test's arguments.
// The program name the test sees (argv[0], and so the application's name) is tst_<unit>, as it
// was when each test was a program of its own.

#include <QTest>

#ifdef QT_GUI_LIB
#include <QGuiApplication>
#endif

namespace quenmar::testing {

using TestRun = int (*)(int argc, char **argv);

// Records `run` as the test named `unit`; the shared main runs it. Returns true, so that a
// namespace-scope constant can hold the result and registration happens at start-up.
bool registerTest(const char *unit, TestRun run);

template<typename Test>
int runApplessTest(int argc, char **argv, const char *mainFile)
{
    QTest::Internal::callInitMain<Test>();
    Test test;
    QTest::setMainSourcePath(mainFile);
    return QTest::qExec(&test, argc, argv);
}

template<typename App, typename Test>
int runAppTest(int argc, char **argv, const char *mainFile)
{
    QTest::Internal::callInitMain<Test>();
    App app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    Test test;
    QTest::setMainSourcePath(mainFile);
    return QTest::qExec(&test, argc, argv);
}

} // namespace quenmar::testing

#define QUENMAR_TEST_REGISTER_RUN(runExpression)                                                                       \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool quenmarTestRegistered = ::quenmar::testing::registerTest(                              \
        QUENMAR_TEST_UNIT, [](int argc, char **argv) -> int { return runExpression; });                                \
    }

#ifdef QT_GUI_LIB
#define QUENMAR_TEST_MAIN(TestObject)                                                                                  \
    QUENMAR_TEST_REGISTER_RUN((::quenmar::testing::runAppTest<QGuiApplication, TestObject>(argc, argv, __FILE__)))
#else
#define QUENMAR_TEST_MAIN(TestObject)                                                                                  \
    static_assert(false, "QUENMAR_TEST_MAIN starts a QGuiApplication: the test links Qt GUI");
#endif

#define QUENMAR_TEST_GUILESS_MAIN(TestObject)                                                                          \
    QUENMAR_TEST_REGISTER_RUN((::quenmar::testing::runAppTest<QCoreApplication, TestObject>(argc, argv, __FILE__)))

#define QUENMAR_TEST_APPLESS_MAIN(TestObject)                                                                          \
    QUENMAR_TEST_REGISTER_RUN((::quenmar::testing::runApplessTest<TestObject>(argc, argv, __FILE__)))

#define QUENMAR_TEST_CUSTOM_MAIN(function) QUENMAR_TEST_REGISTER_RUN((function(argc, argv)))
