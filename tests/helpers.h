// helpers.h - shared test fixtures: sentinel-filled areas and running a
// program with a scripted standard input.
#ifndef KLV_TEST_HELPERS_H
#define KLV_TEST_HELPERS_H

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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
    std::string out;      // everything the program wrote to standard output
    std::string err;      // ... and to standard error, when it was kept
    int status = -1;      // exit status, or -1 when it did not exit normally
    int signal = 0;       // the signal that ended it, 0 when it exited
    long inputRead = -1;  // how far the program read into its input file
};

// Where a program's standard streams lead.
struct RunSetup {
    enum class Output {
        kPipe,               // a pipe that the test reads to the end
        kClosed,             // no standard output at all
        kFull,               // /dev/full: every write fails
        kBrokenPipe,         // a pipe without a reader, SIGPIPE ignored
        kBrokenPipeDefault,  // a pipe without a reader, SIGPIPE at its default action
    };
    Output output = Output::kPipe;
    std::string cwd;            // the working directory, when given
    std::string inputPath;      // read standard input from here instead
    bool keepErr = false;       // keep standard error in RunResult::err
    bool unprivileged = false;  // run as DropPrivileges leaves it
};

// Makes a process run by root run as nobody, so that file permissions
// hold for it; others keep who they are.
inline void DropPrivileges() {
    constexpr uid_t kNobody = 65534;
    if (geteuid() != 0) return;
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(124);
}

// Runs `fn` in a child process after DropPrivileges: its result (0 to
// 255), or -1 when the child did not exit normally.
inline int RunUnprivileged(const std::function<int()> &fn) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        DropPrivileges();
        _exit(fn());
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Runs `path` with `args` and `setup`, feeding `input` as its standard input
// (from a temporary file, so end of input comes after the last byte).
// Standard error is passed through unless kept.
inline RunResult RunProgramWith(const std::string &path, const std::string &input,
                                const std::vector<std::string> &args, const RunSetup &setup) {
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
    char errName[] = "/tmp/klvtest-err-XXXXXX";
    int errFd = setup.keepErr ? mkstemp(errName) : -1;
    if (errFd >= 0) unlink(errName);
    int pipeFd[2];
    if (pipe(pipeFd) != 0) {
        close(inFd);
        return res;
    }
    using Output = RunSetup::Output;
    const bool broken =
        setup.output == Output::kBrokenPipe || setup.output == Output::kBrokenPipeDefault;
    if (broken) close(pipeFd[0]);
    pid_t pid = fork();
    if (pid == 0) {
        if (!setup.inputPath.empty()) {
            int fd = open(setup.inputPath.c_str(), O_RDONLY);
            if (fd < 0) _exit(125);
            dup2(fd, 0);
            close(fd);
        } else {
            dup2(inFd, 0);
        }
        if (errFd >= 0) dup2(errFd, 2);
        switch (setup.output) {
            case Output::kPipe:
            case Output::kBrokenPipe:
            case Output::kBrokenPipeDefault:
                dup2(pipeFd[1], 1);
                break;
            case Output::kClosed:
                close(1);
                break;
            case Output::kFull: {
                int fd = open("/dev/full", O_WRONLY);
                if (fd < 0) _exit(125);
                dup2(fd, 1);
                close(fd);
                break;
            }
        }
        if (setup.output == Output::kBrokenPipe) signal(SIGPIPE, SIG_IGN);
        if (setup.output == Output::kBrokenPipeDefault) signal(SIGPIPE, SIG_DFL);
        if (!broken) close(pipeFd[0]);
        close(pipeFd[1]);
        close(inFd);
        if (errFd >= 0) close(errFd);
        if (setup.unprivileged) DropPrivileges();
        if (!setup.cwd.empty() && chdir(setup.cwd.c_str()) != 0) _exit(126);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(path.c_str()));
        for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(pipeFd[1]);
    char buf[4096];
    ssize_t n;
    if (!broken) {
        while ((n = read(pipeFd[0], buf, sizeof buf)) > 0)
            res.out.append(buf, static_cast<size_t>(n));
        close(pipeFd[0]);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    res.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    res.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    res.inputRead = lseek(inFd, 0, SEEK_CUR);
    close(inFd);
    if (errFd >= 0) {
        lseek(errFd, 0, SEEK_SET);
        while ((n = read(errFd, buf, sizeof buf)) > 0) res.err.append(buf, static_cast<size_t>(n));
        close(errFd);
    }
    return res;
}

// Runs `path` with `args`, feeding `input` as its standard input, in
// directory `cwd` when given, its standard output through a pipe.
// Standard error is passed through.
inline RunResult RunProgram(const std::string &path, const std::string &input,
                            const std::vector<std::string> &args = {},
                            const std::string &cwd = {}) {
    RunSetup setup;
    setup.cwd = cwd;
    return RunProgramWith(path, input, args, setup);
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
