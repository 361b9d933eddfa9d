// The token file: made private on first use, the same token from then on, and a file that is
// not private or holds no token refused rather than replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "../support/TempDir.h"
#include "remote/RemoteToken.h"

namespace kelvara::remote {
namespace {

TEST(RemoteToken, IsMadePrivateOnceAndKept) {
    test::TempDir dir;
    const std::string path = RemoteTokenPath(dir.str());
    std::string error;
    const auto first = LoadOrCreateRemoteToken(path, &error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(first->size(), 64u);
    EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(LoadOrCreateRemoteToken(path, &error), first);

    test::TempDir other;
    EXPECT_NE(LoadOrCreateRemoteToken(RemoteTokenPath(other.str()), &error), first);
}

TEST(RemoteToken, RefusesAFileOthersMayReadOrWithoutAToken) {
    test::TempDir dir;
    const std::string path = RemoteTokenPath(dir.str());
    std::string error;
    ASSERT_TRUE(LoadOrCreateRemoteToken(path, &error));
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_FALSE(LoadOrCreateRemoteToken(path, &error));
    EXPECT_NE(error.find("chmod 600"), std::string::npos) << error;

    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    std::ofstream(path) << "not a token\n";
    EXPECT_FALSE(LoadOrCreateRemoteToken(path, &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
}

TEST(RemoteToken, MatchesOnlyTheWholeToken) {
    EXPECT_TRUE(TokenMatches("abc123", "abc123"));
    EXPECT_FALSE(TokenMatches("abc12", "abc123"));
    EXPECT_FALSE(TokenMatches("abc1234", "abc123"));
    EXPECT_FALSE(TokenMatches("abc124", "abc123"));
    EXPECT_FALSE(TokenMatches("", ""));  // no token configured lets no one in by it
}

}  // namespace
}  // namespace kelvara::remote
