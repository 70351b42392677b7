// helpers.h - shared test fixtures: sentinel-filled areas and running a
// program with a scripted standard input.
#ifndef KLV_TEST_HELPERS_H
#define KLV_TEST_HELPERS_H

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace klvtest {

// A byte area filled with a sentinel, so a test can tell which bytes a call
// wrote, zeroed or left alone.
template <std::size_t N>
struct Sentinel {
    static constexpr unsigned char kFill = 0xA5;
    std::array<unsigned char, N> bytes;
    Sentinel() { bytes.fill(kFill); }
    unsigned char *data() { return bytes.data(); }
    char *chars() { return reinterpret_cast<char *>(bytes.data()); }
    bool untouched(std::size_t from, std::size_t to) const {
        for (std::size_t i = from; i < to; ++i)
            if (bytes[i] != kFill) return false;
        return true;
    }
};

struct RunResult {
    std::string out;  // everything the program wrote to standard output
    int status = -1;  // exit status, or -1 when it did not exit normally
};

// Runs `path` with `args`, feeding `input` as its standard input (from a
// temporary file, so end of input comes after the last byte), in directory
// `cwd` when given. Standard error is passed through.
inline RunResult RunProgram(const std::string &path, const std::string &input,
                            const std::vector<std::string> &args = {},
                            const std::string &cwd = {}) {
    RunResult res;
    char inName[] = "/tmp/klvtest-in-XXXXXX";
    int inFd = mkstemp(inName);
    if (inFd < 0) return res;
    unlink(inName);
    if (write(inFd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
        close(inFd);
        return res;
    }
    lseek(inFd, 0, SEEK_SET);
    int pipeFd[2];
    if (pipe(pipeFd) != 0) {
        close(inFd);
        return res;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(inFd, 0);
        dup2(pipeFd[1], 1);
        close(pipeFd[0]);
        close(pipeFd[1]);
        close(inFd);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(path.c_str()));
        for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(pipeFd[1]);
    close(inFd);
    char buf[4096];
    ssize_t n;
    while ((n = read(pipeFd[0], buf, sizeof buf)) > 0) res.out.append(buf, static_cast<size_t>(n));
    close(pipeFd[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    res.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return res;
}

// A fresh directory under /tmp, removed with everything in it at the end.
// Its name has 8 characters, so it is also a valid directory entry of a
// file specification.
class TempDir {
  public:
    TempDir() {
        char name[] = "/tmp/kvXXXXXX";
        if (mkdtemp(name) != nullptr) path_ = name;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string name() const { return path_.substr(path_.rfind('/') + 1); }
    void Write(const std::string &rel, const std::string &text = "x\n") const {
        std::ofstream(path_ + "/" + rel) << text;
    }
    void MakeDir(const std::string &rel) const {
        std::filesystem::create_directory(path_ + "/" + rel);
    }

  private:
    std::string path_;
};

// Makes `dir` the working directory for the scope.
class InDir {
  public:
    explicit InDir(const std::string &dir) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InDir() {
        std::error_code ec;
        std::filesystem::current_path(saved_, ec);
    }
    InDir(const InDir &) = delete;
    InDir &operator=(const InDir &) = delete;

  private:
    std::filesystem::path saved_;
};

}  // namespace klvtest

#endif  // KLV_TEST_HELPERS_H
