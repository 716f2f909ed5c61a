// The main of every area's test executable: runs the test its first argument names (registered
// by QUENMAR_TEST_MAIN and its variants, test_main.h) with the arguments that follow, as the
// test's own program used to run with them. Without a known name it lists the tests it holds.

#include "common/test_main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace quenmar::testing {

namespace {

std::map<std::string, TestRun> &registry()
{
    // Filled by the tests' static initialisers, which may run before any other global here.
    static std::map<std::string, TestRun> tests;
    return tests;
}

} // namespace

bool registerTest(const char *unit, TestRun run)
{
    if (!registry().emplace(unit, run).second) {
        std::fprintf(stderr, "test %s is registered twice\n", unit);
        std::abort();
    }
    return true;
}

} // namespace quenmar::testing

int main(int argc, char **argv)
{
    const auto &tests = quenmar::testing::registry();
    const auto found = argc > 1 ? tests.find(argv[1]) : tests.end();
    if (found == tests.end()) {
        std::fprintf(stderr, "usage: %s <test> [QtTest arguments]\ntests:\n", argv[0]);
        for (const auto &[name, run] : tests)
            std::fprintf(stderr, "  %s\n", name.c_str());
        return 2;
    }
    // The test sees the program name it had as a program of its own (tst_<unit>, next to this
    // one), which is also the name QCoreApplication takes for the application.
    std::string program = argv[0];
    const auto slash = program.rfind('/');
    program = (slash == std::string::npos ? std::string() : program.substr(0, slash + 1)) + "tst_" + found->first;
    std::vector<char *> args;
    args.push_back(program.data());
    for (int i = 2; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    return found->second(argc - 1, args.data());
}
