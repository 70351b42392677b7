/*
 * klvlib.h - KLVLIB, the input-decoding library.
 *
 * Scanners for blanks, strings, names, tokens and numbers; file
 * specifications and their completion from defaults; the template
 * matcher; the command-line parser and its detail records.
 *
 * Plain C, usable from C and C++.  Every scanner returns the number of
 * input characters it consumed, or -1 when the input does not match.
 * Multi-byte values are stored little-endian.  Nothing allocates and
 * nothing keeps state between calls.
 */
#ifndef KLVLIB_H
#define KLVLIB_H

/* The library's version; the build reads it from here. */
#define KLVLIB_VERSION_MAJOR 1
#define KLVLIB_VERSION_MINOR 0
#define KLVLIB_VERSION_PATCH 0
#define KLVLIB_VERSION_STRING "1.0.0"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One part of a file specification: its length (punctuation included)
   and its index in the record's Text. */
typedef struct descr_Str {
    int16_t Len;
    int16_t Off;
} descr_Str;

/* One file specification, 86 bytes, a byte format. */
typedef struct KLV_Path_Str {
    int16_t Length;
    descr_Str Dev, Dir, Nam, Ext;
    char Text[68];
} KLV_Path_Str;

/* One decoded template item. */
typedef struct KLV_Item_Str {
    char Kind;
    char Code;
    int16_t Count;
} KLV_Item_Str;

/* The template matcher's scan state. */
typedef struct KLV_Scan_Str {
    const char *TemPos;
    unsigned char *ValBuf;
    int16_t ValOff;
    int16_t MaxCol;
    char EndChr;
    unsigned char Flags;
} KLV_Scan_Str;

/* Mode bits of KLV_Scan_Str.Flags. */
enum {
    KLV_SKIP = 0x01, /* walk items without looking at the input */
    KLV_ABBR = 0x02, /* a failing item ends the sub-template with its count */
    KLV_EXACT = 0x04 /* letters match only in the case written */
};

/* Bits of KLV_FileDet_Str.Flag. */
enum {
    KLV_OPTIONAL = 0x01, /* may be left to its working default */
    KLV_NOEXT = 0x02,    /* takes no extension */
    KLV_OLDFILE = 0x04,  /* must exist and be readable */
    KLV_NEWFILE = 0x08,  /* must not exist */
    KLV_SETDEF = 0x10,   /* becomes the remembered path when given */
    KLV_USEDEF = 0x20,   /* default completed from the remembered path */
    KLV_GIVEN = 0x80     /* set by the parser: the file was given */
};

/* One expected positional file. */
typedef struct KLV_FileDet_Str {
    const char *Prompt;
    int16_t Flag;
    KLV_Path_Str Default;
    KLV_Path_Str Path;
} KLV_FileDet_Str;

/* One form of value of a switch. */
typedef struct KLV_ValuDet_Str {
    const char *Template;
    int16_t Seen;
    int16_t Default[4];
    int16_t Data[10];
} KLV_ValuDet_Str;

/* One switch. */
typedef struct KLV_SwchDet_Str {
    const char *Name;
    int16_t Seen;
    int16_t ValuCnt;
    KLV_ValuDet_Str *Valu;
} KLV_SwchDet_Str;

/* A console of the caller's for KLVParseCon: it reads the replies to the
   driver's prompts and writes its prompts and reports.  User is handed to
   both functions as it stands. */
typedef struct KLV_Console_Str {
    void *User;
    /* Reads one line into buf (size bytes) without its line end and ends it
       with a NUL.  Returns the line's length in characters; a length of
       size or more says that the line did not fit (buf holds its first
       size - 1 characters, and the rest of the line is consumed).
       KLV_CON_END at the end of input, KLV_CON_FAIL when reading failed,
       KLV_CON_NUL when the line holds a NUL byte (the whole line is
       consumed; the driver refuses it and asks again). */
    int32_t (*ReadLine)(void *user, char *buf, int16_t size);
    /* Writes len bytes of text; returns 0 when all were written, else -1,
       which ends the parse as a failure. */
    int16_t (*Write)(void *user, const char *text, size_t len);
} KLV_Console_Str;

/* Results of KLV_Console_Str.ReadLine other than a length. */
enum {
    KLV_CON_END = -1,  /* the end of input: no line */
    KLV_CON_FAIL = -2, /* reading failed */
    KLV_CON_NUL = -3   /* the line holds a NUL byte: refused, asked again */
};

/* Scanners */
int16_t KLVScanSpc(const char *in);
int16_t KLVScanEnd(const char *in);
int16_t KLVCharPos(char ch, const char *set);
int16_t KLVScanStr(char *out, int16_t width, const char *in);
int16_t KLVScanQuote(char *out, int16_t width, const char *in);
int16_t KLVScanName(char *out, int16_t width, const char *in);
int16_t KLVScanToken(char *out, int16_t width, const char *set, const char *in);
int16_t KLVFindDigit(const char *ch);
int16_t KLVScanLong(int32_t *out, int16_t base, const char *in);
int16_t KLVScanNum(int16_t *out, int16_t base, const char *in);
int16_t KLVScanFlt(float *out, const char *in);

/* File specifications */
void KLVInitPath(KLV_Path_Str *path);
int16_t KLVScanPath(KLV_Path_Str *path, const char *in);
int16_t KLVDefPath(const KLV_Path_Str *given, const KLV_Path_Str *def, KLV_Path_Str *result);
int16_t KLVDefFile(const char *given, const char *def, char *out);

/* Template engine */
void KLVTemItem(const char **pos, KLV_Item_Str *item);
int16_t KLVScan(const char *tem, int16_t exact, void *valbuf, int16_t *col, const char *in);
int16_t KLVScanTem(KLV_Scan_Str *s, const char *in);
int16_t KLVScanChr(const KLV_Item_Str *item, KLV_Scan_Str *s, const char *in);
int16_t KLVScanRep(const KLV_Item_Str *item, KLV_Scan_Str *s, const char *in);
int16_t KLVScanAlt(const KLV_Item_Str *item, KLV_Scan_Str *s, const char *in);
int16_t KLVScanVar(const KLV_Item_Str *item, KLV_Scan_Str *s, const char *in);
int16_t KLVScanAns(unsigned char *answer, const char *in);

/* Command line */
int16_t KLVGetCmnd(int16_t argc, char *const *argv, char *line);
int32_t KLVCmndLen(int16_t argc, char *const *argv);
void KLVInitFileDet(KLV_FileDet_Str *f, const char *prompt, const char *deftext, int16_t flag);
void KLVInitSwchDet(KLV_SwchDet_Str *s, const char *name, int16_t count, KLV_ValuDet_Str *valu);
void KLVInitValuDet(KLV_ValuDet_Str *v, const char *tem, int16_t d0, int16_t d1, int16_t d2,
                    int16_t d3);
int16_t KLVParseVal(KLV_SwchDet_Str *s, const char *in);
void KLVParseCmd(const char *line, int16_t nfiles, KLV_FileDet_Str *files, int16_t nswitches,
                 KLV_SwchDet_Str *switches, int16_t *success);
void KLVParseCon(const char *line, int16_t nfiles, KLV_FileDet_Str *files, int16_t nswitches,
                 KLV_SwchDet_Str *switches, int16_t *success, const KLV_Console_Str *con);

/* How a parse ended, for KLVParseRep: why it failed, where, and its report
   as it was written. */
enum {
    KLV_REP_NONE = 0, /* the parse succeeded */
    KLV_REP_NAME,     /* "Unrecognised option name in command line" */
    KLV_REP_VALUE,    /* "Unrecognised option value in command line" */
    KLV_REP_LIST,     /* "Option value list: ')' missing" */
    KLV_REP_SYNTAX,   /* "Syntax error in command line" */
    KLV_REP_NOEXT,    /* "Redundant file extension specified" */
    KLV_REP_OLDFILE,  /* a file that must exist cannot be read: the system's text */
    KLV_REP_NEWFILE,  /* a file that must not exist is there, or may be */
    KLV_REP_END,      /* the end of input at a prompt: no report */
    KLV_REP_READ,     /* a reply could not be read: no report */
    KLV_REP_WRITE,    /* a prompt or notice could not be written: no report */
    KLV_REP_NOFILES,  /* no file records: nothing was read */
    KLV_REP_LONG,     /* a line of more than 32767 characters: refused before it is read */
    KLV_REP_RANGE,    /* KLV_CHECKED: a number in a value beyond its slot's type */
    KLV_REP_TRUNC     /* KLV_CHECKED: a text in a value longer than its slot */
};
/* Bytes of KLV_ParseRep_Str.Text: every report on a line of up to 129
   characters fits. */
enum { KLV_REP_ROOM = 320 };
typedef struct KLV_ParseRep_Str {
    int16_t Reason;          /* KLV_REP_NONE, or why the parse failed */
    int16_t Column;          /* a report with a caret: its column in the line shown; else -1 */
    int16_t File;            /* a report on a file: the file's number, from 1; else 0 */
    int16_t SysErr;          /* a report in the system's words: its error number; else 0 */
    int16_t Length;          /* characters of the report, whether or not Text holds them */
    descr_Str Msg;           /* where the message stands in Text */
    descr_Str Line;          /* a report with a caret: the line shown, in Text */
    descr_Str Spec;          /* a report on a file: its completed file specification, in Text */
    char Text[KLV_REP_ROOM]; /* the report when it fits, else empty; NUL-terminated */
} KLV_ParseRep_Str;
/* KLVParseCon, with how the parse ended in *rep (which may be null).  A
   null con reads the replies from standard input and writes the prompts and
   the report on standard error. */
void KLVParseRep(const char *line, int16_t nfiles, KLV_FileDet_Str *files, int16_t nswitches,
                 KLV_SwchDet_Str *switches, const KLV_Console_Str *con, KLV_ParseRep_Str *rep);
/* Switch programs: the name and value templates of nswitches switch records
   compiled once into the caller's storage (room bytes at progs), to be kept
   with the records.  KLVCompSwch returns the bytes the block takes, and
   writes it only when room holds them (a null progs only measures), or
   KLV_NOROOM when it would pass INT32_MAX bytes.  The block holds the
   templates' addresses: it serves the process that wrote it, with the
   records' template texts unchanged.  KLVParseProg is KLVParseRep on a
   block of KLVCompSwch: it matches every template that the block holds
   (the same address) from its program, compiles any other as KLVParseRep
   does, and gives the same results, records and bytes written; a null
   block holds none.  It checks the block's header and each program's, as
   KLVScanProg checks a program, and runs the programs as KLVCompSwch wrote
   them.  It returns 1 when the parse succeeded, else 0. */
int32_t KLVCompSwch(int16_t nswitches, const KLV_SwchDet_Str *switches, void *progs, int32_t room);
int16_t KLVParseProg(const char *line, int16_t nfiles, KLV_FileDet_Str *files, int16_t nswitches,
                     KLV_SwchDet_Str *switches, const void *progs, const KLV_Console_Str *con,
                     KLV_ParseRep_Str *rep);
/* Checked switch values.  KLVCompSwchOpt is KLVCompSwch with the options of
   KLVCompTemOpt (below), and KLVParseOpt is KLVParseProg with them: with
   KLV_CHECKED every name and value template is matched checked, and a
   value that no form takes, where a form refused a number beyond its
   slot's type or a text longer than its slot, is reported as such
   (KLV_REP_RANGE, KLV_REP_TRUNC) with the switch, the value and a caret
   under it.  A block serves only a parse with the options it was compiled
   with (KLV_EXPLAIN aside: see KLVExplainCmd).  With options 0 both give
   what KLVCompSwch and KLVParseProg give. */
int32_t KLVCompSwchOpt(int16_t nswitches, const KLV_SwchDet_Str *switches, int16_t options,
                       void *progs, int32_t room);
int16_t KLVParseOpt(const char *line, int16_t nfiles, KLV_FileDet_Str *files, int16_t nswitches,
                    KLV_SwchDet_Str *switches, const void *progs, int16_t options,
                    const KLV_Console_Str *con, KLV_ParseRep_Str *rep);
/* The host path under which the parser tests the file that spec names, in
   out (size bytes): its length, or -1, with out holding "", when it does
   not fit. */
int16_t KLVHostPath(const char *spec, char *out, int16_t size);

/* Bounded value buffers */
int16_t KLVTemSize(const char *tem);
int16_t KLVScanBuf(const char *tem, int16_t exact, void *valbuf, int16_t bufsize, int16_t *col,
                   const char *in);

/* Compiled templates.  KLVCompTem compiles a template into a program in
   the caller's storage: plain bytes without pointers, which may be copied
   and kept.  It returns the template's layout size (what KLVTemSize
   gives), or why the template cannot be compiled; *need gets the bytes the
   program takes (0 when the template is refused) and *col the template
   column at which the fault was found; either pointer may be null.  A
   null program with room 0 only measures (KLV_NOROOM, with *need set).
   KLVScanProg matches a program as KLVScanBuf matches its template: the
   same result, column and bytes written.
   KLVCompTemOpt is KLVCompTem with options: KLV_CHECKED compiles a
   checked program, on which KLVScanProg refuses a number that does not fit
   its slot's type (%D 0 to 32767, %I -32768 to 32767, %H and %O 0 to
   65535, %L 32 bits signed) and a text longer than its slot (%N, %Q, %S,
   %T), stores the nearest float for %F and refuses one beyond a float's
   range; a refused value fails as a mismatch of its item does, and when
   the match fails where the furthest refusal was, or ends there without
   reading the refused value, the result says why (KLV_RANGE,
   KLV_TRUNCATED) instead of its length or -1.  KLVCompTem compiles with no
   options: its programs match as the C library matches. */
enum {
    KLV_MALFORMED = -1, /* an item cannot be read or used */
    KLV_OUTSIDE = -2,   /* a value would lie outside the offsets 0 to 32767 */
    KLV_TOODEEP = -3,   /* groups nest more than 64 levels deep */
    KLV_NOROOM = -4,    /* the program needs more bytes than given */
    KLV_TOOLONG = -5    /* reading the template alone spends more than the work limit */
};
/* Options of KLVCompTemOpt.  KLV_EXPLAIN serves KLVParseOpt (see
   KLVExplainCmd) and means nothing to the compilers. */
enum {
    KLV_CHECKED = 0x01, /* values are checked: no number wraps, no text is cut */
    KLV_EXPLAIN = 0x08  /* KLVParseOpt: a report of an unknown switch name or value says why */
};
/* Results of KLVScanProg on a checked program, beside a length and -1. */
enum {
    KLV_RANGE = -2,    /* a number beyond its slot's type, or a float's range */
    KLV_TRUNCATED = -3 /* a text longer than its slot */
};
int16_t KLVCompTem(const char *tem, void *prog, int32_t room, int32_t *need, int32_t *col);
int16_t KLVCompTemOpt(const char *tem, int16_t options, void *prog, int32_t room, int32_t *need,
                      int32_t *col);
int16_t KLVScanProg(const void *prog, int16_t exact, void *valbuf, int16_t bufsize, int16_t *col,
                    const char *in);
/* KLVScanProgLen is KLVScanProg on the len characters at in, which need no
   NUL after them: the same result, column and bytes written as on a copy
   of them ended by a NUL (of any length: a match reads at most 65535 of
   them).  When a NUL lies among them, nothing is matched nor written, the
   result is KLV_NULBYTE and *col its column (at most 32767). */
enum {
    KLV_NULBYTE = -4 /* KLVScanProgLen: the characters hold a NUL */
};
int16_t KLVScanProgLen(const void *prog, int16_t exact, void *valbuf, int16_t bufsize,
                       int16_t *col, const char *in, size_t len);
/* KLVCheckProg proves that the size bytes at prog hold a program that
   KLVScanProg can run: one that KLVCompTem or KLVCompTemOpt could have
   written, every field as the compiler writes it (a program stored or sent
   by someone else may have been damaged or made up).  It returns the
   program's layout size, which a value buffer must have, or why the
   program is refused.  KLVScanProg runs what the compiler wrote and what
   KLVCheckProg accepted; it checks no more than the header itself. */
enum {
    KLV_BADPROG = -1,   /* null, shorter than a header, not "KLVP" of this format */
    KLV_BADSIZE = -2,   /* the header's byte size is not that of its item count, or the
                           records pass the size given (a truncated program) */
    KLV_BADITEM = -3,   /* a record's kind, code or count is none an item has there */
    KLV_BADDEPTH = -4,  /* a depth is not the groups open there, or groups nest past 64 */
    KLV_BADOFFSET = -5, /* a value offset is not where the item stands, or a slot, word or
                           cleared area leaves the offsets 0 to 32767 */
    KLV_BADJUMP = -6,   /* an end field does not lead to the item that ends its
                           sub-template */
    KLV_BADWORK = -7,   /* a work field is not the work done before its item */
    KLV_BADFLAGS = -8,  /* a header or record flag is not what the records earn */
    KLV_BADLAYOUT = -9, /* the header's layout size is not the records' */
    KLV_BADEND = -10    /* the records stop before the template's end, or go on past it */
};
int32_t KLVCheckProg(const void *prog, int32_t size);

/* Why a match failed.  KLVExplain walks the template on the input again,
   as KLVScanBuf walks it (KLV_CHECKED in options: as the program that
   KLVCompTemOpt compiles with KLV_CHECKED matches it; KLV_EXACT: letters
   match only in the case written), in the caller's value buffer of
   bufsize bytes, and records what could have continued the match at the
   column where it failed: each literal, keyword, conversion, blank and
   end of the input that was tried there, and each value refused there.
   It returns how many it found (at most KLV_EXPECT_MAX, deduplicated, in
   the order of the template), of which the first room go to exp; *col
   gets the column.  A match that succeeds gives 0 and *col -1 (a checked
   match that ended short of a value it refused has not succeeded); a
   template that cannot be laid out in bufsize bytes gives -1 and *col 0.  When the
   work limit struck, the one thing recorded is KLV_EXP_WORK at column 0.
   KLVExplainText writes the n records as one line, "expected " and the
   things joined by ", " and " or ", NUL-terminated within size bytes (a
   line that does not fit ends with "..."); it returns the characters
   written, the NUL aside.  Neither is needed to match: a caller asks only
   after a match failed. */
enum {
    KLV_EXPECT_MAX = 16,      /* the most things one explanation holds */
    KLV_EXP_LITERAL = 'L',    /* the literal Code */
    KLV_EXP_KEYWORD = 'K',    /* the keyword that starts at TemCol, abbreviable after Least letters */
    KLV_EXP_VALUE = 'V',      /* a conversion: Code and Count as written */
    KLV_EXP_BLANK = 'B',      /* a blank */
    KLV_EXP_END = 'E',        /* the end of the input */
    KLV_EXP_RANGE = 'R',      /* a value of the conversion Code within its type's range */
    KLV_EXP_SHORTER = 'T',    /* a text of the conversion Code that fits its slot of Count */
    KLV_EXP_WORK = 'W'        /* nothing: the work limit struck */
};
typedef struct KLV_Expect_Str {
    char Kind;      /* one of KLV_EXP_... */
    char Code;      /* a literal's character, a conversion's code */
    int16_t Count;  /* a conversion's count (its width) as read */
    int16_t TemCol; /* the template column of the item, of a keyword its first letter */
    int16_t Least;  /* a keyword: the letters before its "{/", which must be typed */
    int16_t Typed;  /* KLVComplete, a keyword: how many of its letters end the input */
} KLV_Expect_Str;
int16_t KLVExplain(const char *tem, int16_t options, void *valbuf, int16_t bufsize,
                   KLV_Expect_Str *exp, int16_t room, int16_t *col, const char *in);
int16_t KLVExplainText(const char *tem, const KLV_Expect_Str *exp, int16_t n, char *text,
                       int16_t size);
/* KLVExplainMean finds, among the n things that KLVExplain gave for the
   match of tem on in that failed at column col, the keyword that the
   input's word there was likely meant to be ("EROR" for ERRORS): the word
   begins where the keyword's letters began to be taken (the letters before
   col that its first letters spell) and runs on over the letters after
   it; the keyword is the first nearest to it, case aside, with at most 2
   letters inserted, deleted, changed or swapped, and fewer than half its
   letters or the word's.  It returns the keyword's index among the
   things, or -1 when there is none (a word that is a keyword whole has
   none). */
int16_t KLVExplainMean(const char *tem, const KLV_Expect_Str *exp, int16_t n, int16_t col,
                       const char *in);

/* The steps of one match.  KLVTrace walks the template on the input as
   KLVExplain does (the same options, the caller's value buffer of bufsize
   bytes) and records each step it takes while it looks at the input, in
   the order taken: each literal, blank, conversion and end of the input
   tried; each group, and in it each repetition of a counted group, each
   alternative, set member or abbreviation part tried, whose steps follow
   it one Depth further in; the repetitions that a counted group makes as
   the one before them without walking them; and, last, where the work
   limit struck.  What a match only passes over (an alternative after the
   one taken, a member already matched, the rest of a sub-template after
   a mismatch) takes no step.  It returns how many steps the match took,
   of which the first room go to steps (when more were taken, the last of
   those room is the work limit's, if it struck); *col gets the column
   where the match failed, -1 after a match, 0 when the work limit struck.
   A template that cannot be laid out in bufsize bytes, or breaks a limit
   of the layout on this input, gives -1 and *col 0.
   KLVTraceText writes one step as a line, indented two blanks for each
   Depth: the item as the template writes it (tem may be null), the input
   column where it began, and what it did (took "..." from in, which may
   be null and is read only from 0 to From + Took; took nothing; failed;
   refused a value; stopped).  The line is NUL-terminated within size
   bytes (one that does not fit ends with "..."); the result is its
   characters, the NUL aside.  Neither is needed to match. */
enum {
    KLV_STEP_LITERAL = 'L',     /* the literal Code */
    KLV_STEP_BLANK = 'B',       /* a blank */
    KLV_STEP_END = 'E',         /* the end of the input */
    KLV_STEP_VALUE = 'V',       /* a conversion: Code and Count as read */
    KLV_STEP_GROUP = 'G',       /* a group of kind Code ('*', '+', '#', '/'), Count as read */
    KLV_STEP_REPETITION = 'N',  /* repetition Number of a counted group */
    KLV_STEP_COPIES = 'C',      /* Count repetitions from Number on, made as the one before */
    KLV_STEP_ALTERNATIVE = 'A', /* alternative Number of a '*' or '+' group */
    KLV_STEP_MEMBER = 'M',      /* member Number of a '#' set */
    KLV_STEP_PART = 'P',        /* part Number of a '/' abbreviation */
    KLV_STEP_WORK = 'W',        /* the work limit struck at this item */
    KLV_STEP_FAILED = -1,       /* Took: the step failed */
    KLV_STEP_STOPPED = -2       /* Took: the walk stopped inside it (the work limit) */
};
typedef struct KLV_Step_Str {
    char Kind;      /* one of KLV_STEP_... */
    char Code;      /* a literal's character, a conversion's code, a group's kind */
    int16_t Count;  /* a conversion's or group's count as read; of KLV_STEP_COPIES, how many */
    int16_t TemCol; /* the template column of the item; of a repetition, alternative, member
                       or part, its first character; -1 past column 32767 */
    int16_t Depth;  /* 0 for the template's own items, one more inside each step around it */
    int16_t Number; /* a repetition, alternative, member or part: its number, from 1 */
    int16_t From;   /* the input column where the step began */
    int16_t Took;   /* the input characters it took, or KLV_STEP_FAILED, KLV_STEP_STOPPED */
    char Refused;   /* a value refused by a checked conversion: KLV_EXP_RANGE or
                       KLV_EXP_SHORTER; else 0 */
} KLV_Step_Str;
int32_t KLVTrace(const char *tem, int16_t options, void *valbuf, int16_t bufsize,
                 KLV_Step_Str *steps, int32_t room, int16_t *col, const char *in);
int16_t KLVTraceText(const char *tem, const char *in, const KLV_Step_Str *step, char *text,
                     int16_t size);

/* What may come next.  KLVComplete walks the template on a partial input
   as KLVExplain does and gives what was tried at the input's end: the
   things that may continue it there (for a keyword, Typed is how many of
   its letters the input already ends with).  It returns how many (at most
   KLV_EXPECT_MAX, of which the first room go to next; 0 when nothing may
   follow), or -1 when the input goes wrong before its end, the template
   cannot be laid out in bufsize bytes, or the work limit struck.
   KLVCompleteText writes the characters one thing adds at the end: a
   literal its character, a blank one blank, a keyword its letters after
   the Typed ones, as the template writes them; nothing for a value or the
   end.  The text is NUL-terminated within size bytes; the result is its
   characters, or -1 (and an empty text) when it does not fit. */
int16_t KLVComplete(const char *tem, int16_t options, void *valbuf, int16_t bufsize,
                    KLV_Expect_Str *next, int16_t room, const char *in);
int16_t KLVCompleteText(const char *tem, const KLV_Expect_Str *next, char *text, int16_t size);

/* What may come next on a command line.  KLVCompleteCmd gives, a line
   each in out (NUL-terminated within size bytes; a candidate that does not
   fit is left out), the ways the switch tables complete the line's last
   word (what follows its last blank): a switch name cut short
   ("test /LI" gives "/LIST"), a whole name ("/LIST" and "/LIST:" for a
   switch with values), a value's keyword or literal after ":" or "=",
   alone or in a list still open ("/LIST:(ERRORS,W" gives
   "/LIST:(ERRORS,WIDTH").  Keywords are written whole, as their templates
   write them.  It returns how many it wrote; 0 for a word that names a
   file (no "/" in it), after a comment, or when nothing fits.
   KLVCompleteScript writes a bash completion script for the program named
   program, which must print, given the two arguments "--complete" and the
   line typed so far after its name, what KLVCompleteCmd writes for that
   line.  The name must be a plain word (letters, digits, "_", ".", "+",
   "-", not first "-" or ".", at most 64 characters).  It returns the
   script's characters, or -1 (and an empty text) for another name or when
   the script does not fit in size bytes. */
int16_t KLVCompleteCmd(const char *line, int16_t nswitches, const KLV_SwchDet_Str *switches,
                       char *out, int16_t size);
int32_t KLVCompleteScript(const char *program, char *out, int32_t size);

/* Why a command line was refused.  KLVExplainCmd says what the switch
   tables would have taken at column `column` of `line`, where a parse
   reported an unrecognised switch name or value (KLV_REP_NAME,
   KLV_REP_VALUE: the column and the line of the report): for a name
   (after a "/"), the names of all the switches; for a value (after ":"
   or "=", alone or in a list), the value forms of the first switch that
   takes the name before it.  What each template expects where the word
   at the column begins, blanks and the end of the input aside, or, when a
   template took the whole word and more before it failed ("WIDTH=x"),
   what the templates that got furthest expected there.  It returns how
   many things (at most KLV_EXPECT_MAX, deduplicated, in the order of the
   tables), of which the first room go to exp, each with the switch and
   value form of the template it comes from; 0 when the column is at
   neither.  *at gets the line's column at which they were expected; *mean
   the thing (an index into the things) that is the keyword nearest to the
   word at the column, case aside: at most 2 letters inserted, deleted,
   changed or swapped, and fewer than half its letters or the word's; -1
   when there is none, or when the word is a keyword whole.  text (size
   bytes) gets them as one line, "expected " and the things joined by ", "
   and " or ", then "; did you mean WIDTH?" ("/LIST" for a switch name),
   NUL-terminated (a line that does not fit ends with "...", and a control
   character of a template shows as "?"); empty for 0 things.  Any of exp, at, mean and text may be null.  options:
   KLV_CHECKED, as the parse's.  With KLV_EXPLAIN in its options,
   KLVParseOpt writes that line after the caret of such a report, in the
   report's Text and on the console; without it the report is as before.
   Nothing here runs unless asked. */
typedef struct KLV_CmdExpect_Str {
    KLV_Expect_Str Thing; /* as KLVExplain gives it; TemCol in its template */
    int16_t Switch;       /* the switch record of the template, from 0 */
    int16_t Value;        /* the switch's value form, from 0; -1: the switch's name */
} KLV_CmdExpect_Str;
int16_t KLVExplainCmd(const char *line, int16_t column, int16_t nswitches,
                      const KLV_SwchDet_Str *switches, int16_t options, KLV_CmdExpect_Str *exp,
                      int16_t room, int16_t *at, int16_t *mean, char *text, int16_t size);

/* What a template likely does not mean.  KLVLintTem reads the template
   (no input) and finds keywords of one group whose accepted forms
   collide ("{+ LI{/ST} | L{/INE} }": LI always means LIST), alternatives
   that an earlier one always takes first ("{+ L{/IST} | LOG }", "{+ |
   x }"), and a conversion followed by the letters of a scanf length
   modifier ("%hd" is a hexadecimal number and the letter d).  It returns
   how many it found, and the first room of them (at most KLV_LINT_MAX)
   into found, group by group as the template's openers come.  KLVLintText writes one finding as a
   line, NUL-terminated within size bytes, and returns its characters.
   Matching is not changed by any finding. */
enum {
    KLV_LINT_MAX = 16,        /* the most findings given */
    KLV_LINT_COLLISION = 'C', /* a keyword one of whose forms an earlier one takes */
    KLV_LINT_DEAD = 'D',      /* an alternative that is never taken */
    KLV_LINT_MODIFIER = 'M'   /* a conversion, then letters that make a scanf modifier */
};
typedef struct KLV_Lint_Str {
    char Kind;      /* one of KLV_LINT_... */
    int16_t TemCol; /* the template column of the later keyword or alternative, or the "%" */
    int16_t Other;  /* of the earlier keyword or alternative that takes its input; -1 */
    int16_t Length; /* a collision: the letters of the shortest form both accept */
} KLV_Lint_Str;
int16_t KLVLintTem(const char *tem, KLV_Lint_Str *found, int16_t room);
int16_t KLVLintText(const char *tem, const KLV_Lint_Str *found, char *text, int16_t size);

#ifdef __cplusplus
}
#define KLV_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define KLV_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

/* The path record is a byte format: check its layout. */
KLV_STATIC_ASSERT(sizeof(descr_Str) == 4, "descr_Str is 4 bytes");
KLV_STATIC_ASSERT(sizeof(KLV_Path_Str) == 86, "KLV_Path_Str is 86 bytes");
KLV_STATIC_ASSERT(offsetof(KLV_Path_Str, Length) == 0, "Length at 0");
KLV_STATIC_ASSERT(offsetof(KLV_Path_Str, Dev) == 2, "Dev at 2");
KLV_STATIC_ASSERT(offsetof(KLV_Path_Str, Dir) == 6, "Dir at 6");
KLV_STATIC_ASSERT(offsetof(KLV_Path_Str, Nam) == 10, "Nam at 10");
KLV_STATIC_ASSERT(offsetof(KLV_Path_Str, Ext) == 14, "Ext at 14");
KLV_STATIC_ASSERT(offsetof(KLV_Path_Str, Text) == 18, "Text at 18");
#undef KLV_STATIC_ASSERT

#endif /* KLVLIB_H */
