// Local sockets in folders of any depth: a path longer than a socket address holds is reached
// through a descriptor of its folder, which is closed again.

#include "ComFixture.h"
#include "ComSocket.h"

#include <filesystem>

namespace {

size_t OpenDescriptors()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

class ComSocketTest : public ComTest {};

TEST_F(ComSocketTest, LocalSocketsListenAndConnectAtAnyDepth)
{
    struct Case {
        const char* Name;
        size_t Depth;   // characters of folder names below the runtime folder
    } cases[] = {{"short path", 8}, {"just past an address", 100}, {"far past an address", 600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string dir = RuntimeDir;
        for (size_t left = c.Depth; left > 0; left -= std::min<size_t>(left, 200))
            dir += "/" + std::string(std::min<size_t>(left, 200), 'f');
        std::filesystem::create_directories(dir);
        std::string path = dir + "/srv-1.sock";
        size_t before = OpenDescriptors();
        {
            TSocket listener = ListenLocal(path);
            ASSERT_TRUE(listener.Valid());
            EXPECT_TRUE(std::filesystem::is_socket(path));
            TSocket client = ConnectLocal(path, 1000);
            EXPECT_TRUE(client.Valid());
            EXPECT_EQ(OpenDescriptors(), before + 2);
        }
        EXPECT_EQ(OpenDescriptors(), before);
    }
}

TEST_F(ComSocketTest, ALongPathInAMissingFolderHasNobodyListening)
{
    std::string path = RuntimeDir + "/" + std::string(150, 'm') + "/srv-1.sock";
    bool timedOut = true;
    EXPECT_FALSE(ConnectLocal(path, 1000, &timedOut).Valid());
    EXPECT_FALSE(timedOut);
    EXPECT_THROW(ListenLocal(path), EOleSysError);
}

} // namespace
