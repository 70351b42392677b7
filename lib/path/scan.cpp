// path/scan.cpp - the path record and the path scanner: KLVInitPath,
// KLVScanPath.
//
// A file specification is read into a KLV_Path_Str: an optional drive
// (a letter and ":"), a directory part (entries each ended by "\"), a name
// of up to 8 characters and an extension of up to 3 after its ".".  In
// place of all this the input may hold a device name and ":".  Input and
// Text run in step: the character at input index i is stored at Text[i],
// upper-cased, so every Off is an index into the input as well.
#include <array>
#include <cstdint>

#include "common/scanning.h"
#include "klvlib.h"

namespace {

// Characters that end a path component (besides the NUL, control bytes and
// every byte from 0x80 up).
constexpr char PathTerm[] = ".\"/\\[]:|<>+=;, ";

// Widths handed to ScanComp: room for the characters and one NUL.
constexpr int16_t kCompWidth = 9;  // drive letter, device, entry, name
constexpr int16_t kExtWidth = 4;   // extension characters after the "."

// Drive and directory part together hold at most this many characters.
constexpr int16_t kMaxDirEnd = 54;
// The "." of an extension must stand before this index.
constexpr int16_t kMaxExtDot = 60;

// A byte that may stand in a component: not in PathTerm and, read as a
// signed 8-bit number, 32 or more (so the NUL, the tab, every control byte
// and the bytes 0x80..0xFF all end a component).  Looked up in a table made
// from that rule.
constexpr std::array<bool, 256> MakeCompTable() {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = static_cast<int8_t>(c) >= 32;
    for (const char *p = PathTerm; *p != '\0'; ++p) t[static_cast<unsigned char>(*p)] = false;
    return t;
}

constexpr std::array<bool, 256> kCompChar = MakeCompTable();

bool IsCompChar(char c) { return kCompChar[static_cast<unsigned char>(c)]; }

// Copies the component at `in` to `out`, upper-cased.  Returns its length,
// 1 to width - 1, followed by a NUL in `out`; or -1 when the first byte
// already ends it, or when it has width characters or more: then the first
// width characters have been stored and no NUL.
int16_t ScanComp(char *out, int16_t width, const char *in) {
    int16_t i = 0;
    while (i < width && IsCompChar(in[i])) {
        out[i] = klv::ToUpper(in[i]);
        ++i;
    }
    if (i == 0 || i == width) return -1;
    out[i] = '\0';
    return i;
}

// Reads the directory part from index p (the end of the drive); `r` is the
// ScanComp result for the component at p.  Each pass takes one entry (a
// component, "." or "..") that is ended by "\".  On return r is the result
// for the component after the directory part, which may be the name.
// Returns false when the part grows past kMaxDirEnd characters.
bool ScanDir(KLV_Path_Str *path, const char *in, int16_t p, int16_t &r) {
    path->Dir.Off = p;
    for (;;) {
        int16_t q = p;
        if (r != -1) {
            q = static_cast<int16_t>(p + r);
        } else {
            for (int dot = 0; dot < 2 && in[q] == '.'; ++dot) path->Text[q++] = '.';
        }
        if (in[q] != '\\') return true;
        path->Text[q++] = '\\';
        path->Dir.Len = static_cast<int16_t>(q - path->Dir.Off);
        if (q > kMaxDirEnd) return false;
        p = q;
        r = ScanComp(path->Text + p, kCompWidth, in + p);
        if (r == -1 && in[p] != '.') return true;
    }
}

}  // namespace

void KLVInitPath(KLV_Path_Str *path) {
    path->Length = 0;
    path->Dev = {0, 0};
    path->Dir = {0, 0};
    path->Nam = {0, 0};
    path->Ext = {0, 0};
    path->Text[0] = '\0';
}

int16_t KLVScanPath(KLV_Path_Str *path, const char *in) {
    KLVInitPath(path);
    int16_t p = 0;

    // A drive letter, or a device name, before a ":".
    int16_t r = ScanComp(path->Text, kCompWidth, in);
    if (r != -1 && in[r] == ':') {
        if (r >= 2 || !klv::IsLetter(in[0])) {
            path->Nam = {r, 0};
            path->Length = r;
            path->Text[r] = '\0';
            return static_cast<int16_t>(r + 1);  // the ":" is consumed, not stored
        }
        path->Text[1] = ':';
        path->Dev = {2, 0};
        p = 2;
        r = ScanComp(path->Text + p, kCompWidth, in + p);
    }

    if (!ScanDir(path, in, p, r)) return -1;

    // Whatever the directory loop read beyond the last "\" is given back;
    // a component it found there is the name.
    p = static_cast<int16_t>(path->Dir.Off + path->Dir.Len);
    path->Nam.Off = p;
    if (r != -1) {
        path->Nam.Len = r;
        p = static_cast<int16_t>(p + r);
    }

    path->Ext.Off = p;
    if (in[p] == '.') {
        path->Text[p++] = '.';
        if (p > kMaxExtDot) return -1;
        r = ScanComp(path->Text + p, kExtWidth, in + p);
        if (r != -1) p = static_cast<int16_t>(p + r);
        path->Ext.Len = static_cast<int16_t>(p - path->Ext.Off);
    }

    path->Length = p;
    path->Text[p] = '\0';
    return p == 0 ? static_cast<int16_t>(-1) : p;
}
