#pragma once
// Runs the built pondrel-cli as a user would, from a shell, in a temporary folder of the test's own.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/Files.h"

namespace pondrel::test {

struct CliRun {
    int status = -1;
    std::string out;
};

// Runs pondrel-cli with `arguments`, its standard output captured and its standard error in
// `errorFile`; in `folder` when one is given, else in the test program's own current folder.
inline CliRun runCli(const std::string& arguments, const std::filesystem::path& errorFile,
                     const std::filesystem::path& folder = {})
{
    CliRun run;
    const std::string cd = folder.empty() ? "" : "cd '" + folder.string() + "' && ";
    const std::string command = cd + std::string(PONDREL_CLI) + " " + arguments + " 2>" + errorFile.string();
    std::FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class PondrelCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / "pondrel-cli-test";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

}  // namespace pondrel::test
