// What other libraries print on standard error while a report is written goes nowhere: the user
// reads this program's own message instead.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/Platform.h"
#include "support/TempDir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(QuietStderr, SilencesStandardErrorWhileItLivesAndGivesItBackAfter) {
    testsupport::TempDir dir;
    const auto arquivo = dir / "stderr.txt";
    // Standard error goes to a file for the test, and comes back at its end.
    std::fflush(stderr);
    const int original = dup(STDERR_FILENO);
    const int destino = open(arquivo.string().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(destino, 0);
    dup2(destino, STDERR_FILENO);
    close(destino);
    {
        platform::QuietStderr quieto;
        std::fputs("[ERROR] de uma biblioteca\n", stderr);
    }
    std::fputs("do programa\n", stderr);
    std::fflush(stderr);
    dup2(original, STDERR_FILENO);
    close(original);
    EXPECT_EQ(testsupport::readFile(arquivo), "do programa\n");
}

}  // namespace
#endif
