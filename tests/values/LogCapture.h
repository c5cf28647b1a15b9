#pragma once
// A message log whose lines a test can read back, and a fresh temporary directory per test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/MessageLog.h"
#include "platform/scripted/ScriptedUserInterface.h"

namespace pondrel::test {

class CapturedLog {
public:
    explicit CapturedLog(bool verbose = false)
    {
        ui_.openMessagesWindow(window_);
        log.verbose = verbose;
    }
    // Everything logged so far, with plain "\n" line ends.
    std::string lines() const { return ui_.lastWindowLines(); }

private:
    struct KeepOpen final : MessagesWindowLogic {
        std::optional<WindowPosition> savedPosition() override { return std::nullopt; }
        bool closeRequested(bool, bool, WindowPosition) override { return true; }
    };
    ScriptedUserInterface ui_;
    KeepOpen window_;

public:
    MessageLog log{ui_};
};

// A directory of its own under the system's temporary directory, removed with its files.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pondrel-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "cannot make a temporary directory";
        path_ = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes `bytes` as they are into a file of the folder and gives its path.
    std::filesystem::path write(const std::string& name, const std::string& bytes) const
    {
        const std::filesystem::path file = path_ / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

private:
    std::filesystem::path path_;
};

}  // namespace pondrel::test
