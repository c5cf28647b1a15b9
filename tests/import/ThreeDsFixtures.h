#pragma once
// The 3DS import tests' fixture: a messages window whose text the test reads, and a folder of the
// test's own; the 3DS files themselves come from support/ThreeDsBytes.h.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/MessageLog.h"
#include "faces/scripted/ScriptedUserInterface.h"
#include "support/ByLabel.h"
#include "support/CapturedLog.h"
#include "support/Files.h"
#include "support/ThreeDsBytes.h"

namespace pondrel::test {

class ThreeDsTestBase : public ::testing::Test {
protected:
    void SetUp() override { ui.openMessagesWindow(window); }

    std::string logText() const { return ui.lastWindowLines(); }

    TemporaryFolder folder;
    const std::filesystem::path dir = folder.path();
    ScriptedUserInterface ui;
    ClosableMessagesWindow window;
    MessageLog log{ui};
};

}  // namespace pondrel::test
