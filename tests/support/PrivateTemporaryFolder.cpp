// Every test program gets a temporary folder of its own: TMPDIR points into a fresh folder for
// the life of the process, removed at its end. CTest runs tests in parallel, each as its own
// process, and several checkouts may test at once on one machine; fixed names under /tmp would
// otherwise collide between them.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class PrivateTemporaryFolder {
public:
    PrivateTemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pondrel-tests-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        path_ = pattern;
        ::setenv("TMPDIR", path_.c_str(), 1);
    }
    ~PrivateTemporaryFolder()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    PrivateTemporaryFolder(const PrivateTemporaryFolder&) = delete;
    PrivateTemporaryFolder& operator=(const PrivateTemporaryFolder&) = delete;

private:
    std::filesystem::path path_;
};

const PrivateTemporaryFolder folder;

}  // namespace
