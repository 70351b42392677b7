// cmdline/host_files.cpp - the host's file access layer (see host_files.h).
#include "cmdline/host_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "common/scanning.h"
#include "klvlib.h"

namespace klv {
namespace {

constexpr char kDirSep = '\\';

// Two names that differ at most in the case of letters.
bool SameFolded(std::string_view a, const char *b) {
    std::size_t i = 0;
    for (; i < a.size(); ++i)
        if (b[i] == '\0' || ToUpper(a[i]) != ToUpper(b[i])) return false;
    return b[i] == '\0';
}

// The host path being built: bounded, always NUL-terminated.
class PathBuilder {
  public:
    PathBuilder(char *out, std::size_t size) : out_(out), size_(size) {
        if (size_ > 0) out_[0] = '\0';
    }
    bool ok() const { return ok_; }
    const char *dir() const { return len_ == 0 ? "." : out_; }
    void Append(std::string_view s) {
        if (!ok_) return;
        if (size_ == 0 || s.size() >= size_ - len_) {
            ok_ = false;
            if (size_ > 0) out_[0] = '\0';
            return;
        }
        std::memcpy(out_ + len_, s.data(), s.size());
        len_ += s.size();
        out_[len_] = '\0';
    }
    // The path so far, and taking back what was appended after it.
    std::size_t size() const { return len_; }
    const char *path() const { return out_; }
    void Cut(std::size_t len) {
        if (!ok_ || len > len_) return;
        len_ = len;
        out_[len_] = '\0';
    }

  private:
    char *out_;
    std::size_t size_;
    std::size_t len_ = 0;
    bool ok_ = true;
};

// Appends the name under which `comp` stands in the directory built so
// far: the exact name if an entry has it, else the least entry that equals
// it without regard to case, else `comp` as written.  The exact name is
// looked up first, so the directory is read only when it has no such entry
// (or cannot be searched).
void AppendComponent(PathBuilder &path, std::string_view comp) {
    if (comp == "." || comp == "..") {
        path.Append(comp);
        return;
    }
    const std::size_t before = path.size();
    path.Append(comp);
    struct stat st {};
    if (!path.ok() || lstat(path.path(), &st) == 0) return;
    path.Cut(before);
    std::array<char, kHostPathSize> best{};
    bool found = false;
    if (DIR *d = opendir(path.dir())) {
        while (const dirent *e = readdir(d)) {
            if (!SameFolded(comp, e->d_name)) continue;
            if (comp == e->d_name) {  // the exact name wins outright
                found = false;
                break;
            }
            if (!found || std::strcmp(e->d_name, best.data()) < 0) {
                std::strncpy(best.data(), e->d_name, best.size() - 1);
                found = true;
            }
        }
        closedir(d);
    }
    path.Append(found ? std::string_view(best.data()) : comp);
}

// Maps `spec` as HostPath does, but with `last` false keeps the last
// component as written instead of looking it up.
bool MapPath(const char *spec, char *out, std::size_t size, bool last) {
    PathBuilder path(out, size);
    std::string_view rest(spec);
    if (rest.size() >= 2 && IsLetter(rest[0]) && rest[1] == ':') rest.remove_prefix(2);
    if (!rest.empty() && rest.front() == kDirSep) {
        path.Append("/");
        rest.remove_prefix(1);
    }
    while (!rest.empty() && path.ok()) {
        std::size_t end = rest.find(kDirSep);
        std::string_view comp = rest.substr(0, end);
        if (!comp.empty()) {
            if (last || end != std::string_view::npos)
                AppendComponent(path, comp);
            else
                path.Append(comp);
        }
        if (end == std::string_view::npos) break;
        if (!comp.empty()) path.Append("/");
        rest.remove_prefix(end + 1);
    }
    return path.ok();
}

int Test(const char *host, FileTest test) {
    struct stat st {};
    if (test == FileTest::kExists) return lstat(host, &st) == 0 ? 0 : errno;
    if (access(host, R_OK) != 0) return errno;
    if (stat(host, &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? EISDIR : 0;
}

}  // namespace

bool HostPath(const char *spec, char *out, std::size_t size) {
    return MapPath(spec, out, size, true);
}

// The file under its name as written is tested first: when an entry has
// that name, it is the one HostPath finds, and its directory is not read.
// Only when the test finds no such entry is the name looked up.
int TestFile(const char *spec, FileTest test) {
    std::array<char, kHostPathSize> written{};
    if (!MapPath(spec, written.data(), written.size(), false)) return ENAMETOOLONG;
    const int err = Test(written.data(), test);
    if (err != ENOENT) return err;
    std::array<char, kHostPathSize> found{};
    if (!HostPath(spec, found.data(), found.size())) return ENAMETOOLONG;
    return std::strcmp(found.data(), written.data()) == 0 ? err : Test(found.data(), test);
}

ErrorText FileErrorText(int err) { return ErrorText(err); }

}  // namespace klv

int16_t KLVHostPath(const char *spec, char *out, int16_t size) {
    if (out == nullptr || size < 1) return -1;
    if (spec == nullptr || !klv::HostPath(spec, out, static_cast<std::size_t>(size))) {
        out[0] = '\0';
        return -1;
    }
    return static_cast<int16_t>(std::strlen(out));
}
