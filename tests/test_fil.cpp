// The host's file access layer: a file specification mapped to a host path
// ("\" to "/", the drive ignored, names matched without regard to case),
// and the existence and read-access tests with the host's error texts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>
#include <vector>

#include "cmdline/host_files.h"
#include "helpers.h"

namespace {

std::string Upper(std::string s) {
    for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

class HostFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        dir.Write("test.inp");
        dir.Write("EXACT.TXT");
        dir.Write("exact.txt");
        dir.MakeDir("sub");
        dir.Write("sub/Inner.Txt");
    }
    std::string Host(const std::string &spec) {
        std::array<char, klv::kHostPathSize> out{};
        EXPECT_TRUE(klv::HostPath(spec.c_str(), out.data(), out.size())) << spec;
        return out.data();
    }
    klvtest::TempDir dir;
};

TEST_F(HostFiles, SpecificationsMapToHostPaths) {
    klvtest::InDir in(dir.path());
    struct Case {
        std::string spec, host;
    };
    const std::vector<Case> cases = {
        {"TEST.INP", "test.inp"},
        {"C:TEST.INP", "test.inp"},  // the drive is ignored
        {"SUB\\INNER.TXT", "sub/Inner.Txt"},
        {"EXACT.TXT", "EXACT.TXT"},  // an exact name wins
        {"exact.txt", "exact.txt"},
        {"Exact.Txt", "EXACT.TXT"},  // else the least folded match
        {"NOSUCH.INP", "NOSUCH.INP"},
        {"NOSUCH\\TEST.INP", "NOSUCH/TEST.INP"},
        {".\\SUB\\..\\TEST.INP", "./sub/../test.inp"},
        {"SUB\\", "sub/"},
        {"\\", "/"},
        {"", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(Host(c.spec), c.host) << c.spec;
}

TEST_F(HostFiles, AbsoluteSpecificationsFindTheDirectoryInAnyCase) {
    const std::string dos = "\\TMP\\" + Upper(dir.name()) + "\\";
    EXPECT_EQ(Host(dos + "TEST.INP"), dir.path() + "/test.inp");
    EXPECT_EQ(Host("C:" + dos + "SUB\\INNER.TXT"), dir.path() + "/sub/Inner.Txt");
}

TEST_F(HostFiles, TestsGiveTheHostsErrorNumbers) {
    klvtest::InDir in(dir.path());
    using klv::FileTest;
    EXPECT_EQ(klv::TestFile("TEST.INP", FileTest::kReadable), 0);
    EXPECT_EQ(klv::TestFile("TEST.INP", FileTest::kExists), 0);
    EXPECT_EQ(klv::TestFile("A:SUB\\INNER.TXT", FileTest::kReadable), 0);
    EXPECT_EQ(klv::TestFile("NOSUCH.INP", FileTest::kReadable), ENOENT);
    EXPECT_EQ(klv::TestFile("NOSUCH.INP", FileTest::kExists), ENOENT);
    EXPECT_STREQ(klv::FileErrorText(ENOENT), "No such file or directory");
}

// Every file may be read by root, so the tests run without privileges.
TEST_F(HostFiles, ReadAccessIsNotExistence) {
    klvtest::InDir in(dir.path());
    dir.Write("locked.dat");
    ASSERT_EQ(chmod("locked.dat", 0), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    EXPECT_EQ(klvtest::RunUnprivileged(
                  [] { return klv::TestFile("LOCKED.DAT", klv::FileTest::kExists); }),
              0);
    EXPECT_EQ(klvtest::RunUnprivileged(
                  [] { return klv::TestFile("LOCKED.DAT", klv::FileTest::kReadable); }),
              EACCES);
}

// A directory is no file to read; a symbolic link is present whether or
// not its target is; a name in a directory that cannot be searched is
// neither present nor absent.
TEST_F(HostFiles, DirectoriesLinksAndUnsearchableDirectories) {
    klvtest::InDir in(dir.path());
    ASSERT_EQ(symlink("nosuch.dat", "dangling.lnk"), 0);
    ASSERT_EQ(symlink("test.inp", "good.lnk"), 0);
    using klv::FileTest;
    struct Case {
        const char *spec;
        FileTest test;
        int err;
    };
    const std::vector<Case> cases = {
        {"SUB", FileTest::kReadable, EISDIR},
        {"SUB\\", FileTest::kReadable, EISDIR},
        {"SUB", FileTest::kExists, 0},
        {"DANGLING.LNK", FileTest::kExists, 0},
        {"DANGLING.LNK", FileTest::kReadable, ENOENT},
        {"GOOD.LNK", FileTest::kReadable, 0},
        {"TEST.INP\\X", FileTest::kExists, ENOTDIR},
    };
    for (const auto &c : cases) EXPECT_EQ(klv::TestFile(c.spec, c.test), c.err) << c.spec;

    // The directory may be listed but not searched.
    dir.MakeDir("locked");
    dir.Write("locked/in.dat");
    ASSERT_EQ(chmod("locked", 0644), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    for (const char *spec : {"LOCKED\\NEW.DAT", "LOCKED\\IN.DAT"}) {
        EXPECT_EQ(klvtest::RunUnprivileged(
                      [spec] { return klv::TestFile(spec, klv::FileTest::kExists); }),
                  EACCES)
            << spec;
    }
    ASSERT_EQ(chmod("locked", 0755), 0);
}

// The host path is bounded: a mapping that does not fit is refused whole.
TEST_F(HostFiles, MappingsThatDoNotFitAreRefused) {
    klvtest::InDir in(dir.path());
    klvtest::Sentinel<16> out;
    EXPECT_FALSE(klv::HostPath("TEST.INP", out.chars(), 8));
    EXPECT_EQ(out.bytes[0], '\0');
    EXPECT_TRUE(out.untouched(8, 16));
    EXPECT_TRUE(klv::HostPath("TEST.INP", out.chars(), 9));
    EXPECT_EQ(std::string(out.chars()), "test.inp");

    std::string deep;
    for (int i = 0; i < 40; ++i) deep += "ABCDEFGH\\";
    EXPECT_EQ(klv::TestFile(deep.c_str(), klv::FileTest::kExists), ENAMETOOLONG);
}

}  // namespace
